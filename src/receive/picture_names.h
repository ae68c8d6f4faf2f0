#pragma once

#include <string>

#include "picture_file/picture_file.h"

namespace vivo {

// The names of the pictures a reception logs: the base name typed at the set-up, the file
// name of the picture to write next, and the counter of automatically logged pictures,
// which goes on over the whole run (a new reception, even with a new base name, counts on
// from where the last one stopped).
class PictureNames {
 public:
  const std::string& base() const { return base_; }
  const std::string& fileName() const { return fileName_; }
  int counter() const { return counter_; }

  // The base name typed at the set-up and the file name it gives.
  void name(const std::string& base, const std::string& fileName) {
    base_ = base;
    fileName_ = fileName;
  }
  // The next automatically logged picture: the counter moves on and names the file.
  void next() {
    ++counter_;
    fileName_ = pictureFileName(base_, counter_);
  }

 private:
  std::string base_;
  std::string fileName_;
  int counter_ = 0;
};

}  // namespace vivo
