// vellumix-pictures: lists, exports, imports, deletes and checks the picture
// files of a memory image.
#include "tools/pictures/commands.h"

int main(int argc, char** argv) { return pictures::tool_main(argc, argv); }
