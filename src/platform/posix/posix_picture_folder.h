#pragma once

#include <string>

#include "platform/picture_folder.h"

namespace vivo {

// A folder of the real file system as the gallery sees it. Names are used exactly as
// given (no letter-case lookup): the gallery only ever asks for names it has listed.
class PosixPictureFolder : public PictureFolder {
 public:
  // The folder is taken as it is now: a link that later leads elsewhere is judged by
  // where it leads at each look.
  explicit PosixPictureFolder(const std::string& directory);
  std::vector<FolderEntry> entries(const std::string& pattern) override;
  std::optional<FolderEntry> entry(const std::string& name) override;
  std::unique_ptr<FolderFile> openRead(const std::string& name) override;
  const std::string& directory() const { return directory_; }

 private:
  // The path to open for `name`: itself, or for a link the path it leads to when that
  // lies inside the folder; nothing for a name that is refused.
  std::optional<std::string> inside(const std::string& name) const;
  std::string directory_;
  std::string realDirectory_;
};

// Whether `name` may name a file of a folder at all: not empty, at most 255 bytes, no
// slash, no NUL byte, not hidden (a leading dot, which also refuses "." and "..").
bool plainFileName(const std::string& name);

}  // namespace vivo
