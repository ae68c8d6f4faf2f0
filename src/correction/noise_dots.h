#pragma once

// Speckles: the isolated dark dots and tiny clusters that noise on the radio path adds
// to a received chart, removed without breaking a thin line or thinning text.

#include <cstddef>

#include "base/picture_image.h"

namespace vivo {

// Removes every group of touching dark dots (8 neighbours) of at most 8 dots, and
// returns how many groups it removed, except for
// - the dashes of dashed and dotted lines along the rows or the columns, and the ticks
//   of a ruler: a group with a dot on a row or column that many small groups cross (at
//   least 6, and a fortieth of the picture's length: more than noise puts there);
// - the strokes of text: 5 dots or more long along the rows, at most 2 across, with
//   something within 6 dots of either end (a hyphen between two letters), and the 2 by
//   2 squares of full stops and colons;
// - every group three rows tall or more: noise runs along the rows;
// - the pieces of lines and letters that a row shifted by one dot cut off: more than
//   one row tall, with a dot that has another group a dot further along the line in
//   the row above or below.
// Every other dark dot stays as it is. Meant for a straightened chart, whose dashed
// lines run along its rows and columns; noise bursts run along the line and are at
// most a few dots long.
std::size_t removeSpeckles(PictureImage& picture);

}  // namespace vivo
