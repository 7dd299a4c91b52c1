# Writes OUT, a C++ source holding every file below ROOT/notes as a byte
# array, for the read-only file tree of the built-in seed Notes (g++ has no
# #embed). Run as: cmake -DROOT=<dir> -DOUT=<file> -P embed.cmake
file(GLOB_RECURSE files RELATIVE ${ROOT} ${ROOT}/notes/*)
list(SORT files)
set(arrays "")
set(table "")
set(i 0)
foreach(f ${files})
  file(READ ${ROOT}/${f} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(APPEND arrays "constexpr char file${i}[] = {${bytes}'\\0'};\n")
  string(APPEND table "    {\"${f}\", std::string_view(file${i}, sizeof file${i} - 1)},\n")
  math(EXPR i "${i} + 1")
endforeach()
file(WRITE ${OUT}.tmp "// Generated from src/seed/notes by cmake/embed.cmake; do not edit.
#include \"seed/embedded.h\"

namespace dornic::seed {
namespace {
${arrays}}  // namespace

const std::map<std::string, std::string_view>& EmbeddedFiles() {
  static const std::map<std::string, std::string_view> files = {
${table}  };
  return files;
}

}  // namespace dornic::seed
")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
