# Writes OUT, a C++ source holding every file below ROOT/SUBDIR as a byte
# array, named by its path below ROOT, for a read-only file tree built into
# the program (g++ has no #embed): the seed Notes, the colour schemes. Run as:
#   cmake -DROOT=<dir> -DOUT=<file> [-DSUBDIR=notes] [-DNAMESPACE=dornic::seed]
#         [-DHEADER=seed/embedded.h] -P embed.cmake
if(NOT SUBDIR)
  set(SUBDIR notes)
endif()
if(NOT NAMESPACE)
  set(NAMESPACE dornic::seed)
endif()
if(NOT HEADER)
  set(HEADER seed/embedded.h)
endif()
file(GLOB_RECURSE files RELATIVE ${ROOT} ${ROOT}/${SUBDIR}/*)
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
file(WRITE ${OUT}.tmp "// Generated from ${SUBDIR} by cmake/embed.cmake; do not edit.
#include \"${HEADER}\"

namespace ${NAMESPACE} {
namespace {
${arrays}}  // namespace

const std::map<std::string, std::string_view>& EmbeddedFiles() {
  static const std::map<std::string, std::string_view> files = {
${table}  };
  return files;
}

}  // namespace ${NAMESPACE}
")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
