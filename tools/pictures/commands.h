// The command line of vellumix-pictures: its commands over a memory image.
//
//   list                          the files of zone 1 and the free room
//   export NAME FILE.png          a picture file as a PNG (--scale N, --plain)
//   export-all DIR                every picture file as DIR/NAME.png (--scale,
//                                 --plain, --force)
//   import FILE.png NAME          a PNG as a picture file (--dither, --fit)
//   delete NAME                   delete a file
//   check                         the image check of the programs' start
//
// Common options: --memory FILE (default: the editor's image), --help,
// --version.
//
// Exit status: 0 done; 1 the command failed (nothing is changed then); 2 a
// usage error; 3 the memory image was refused.
#pragma once

namespace pictures {

int tool_main(int argc, char** argv);

}  // namespace pictures
