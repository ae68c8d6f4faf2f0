#pragma once

#include <string>

#include "console/console.h"
#include "failures/error_trap.h"
#include "receive/receiver.h"

namespace vivo {

// Asks for the base name of the pictures of a reception (1 to 4 characters) and names the
// pictures with it (the base and ".PCC"). Too long a name, one with a folder part, or one
// the file system refuses is answered with "ERROR: BAD FILE NAME" and asked again.
// Returns false on an empty entry: the user goes back to the main menu.
bool askPictureName(Receiver& receiver);

// The name of the next automatically logged picture: the base name, the picture counter
// (counted on over the whole run) and ".PCC". A number whose file exists already belongs
// to a picture this run did not write (the counter never comes back to a number), so it
// is passed over: automatic logging never replaces a picture of an earlier run.
void nextPictureName(PictureNames& names, Files& files, ErrorTrap& trap);

}  // namespace vivo
