# Link items of the system libraries that can come from their static
# archives. A target whose DORNIC_STATIC_DEPS property is on (the dornic
# program) links the archives, so the dynamic loader maps and binds fewer
# libraries at every start; every other target (tests, benchmarks) links the
# shared libraries.
#
# dornic_static_dep(<var> SHARED <targets...> ARCHIVES <names...>): in <var>
# the items for the targets, or for the archives lib<name>.a in the given
# order. When one archive is missing, the shared targets serve every target.
function(dornic_static_dep var)
  cmake_parse_arguments(D "" "" "SHARED;ARCHIVES" ${ARGN})
  set(on "$<BOOL:$<TARGET_PROPERTY:DORNIC_STATIC_DEPS>>")
  set(items "")
  foreach(name ${D_ARCHIVES})
    find_library(DORNIC_ARCHIVE_${name} NAMES lib${name}.a)
    if(NOT DORNIC_ARCHIVE_${name})
      set(${var} ${D_SHARED} PARENT_SCOPE)
      return()
    endif()
    list(APPEND items "$<${on}:${DORNIC_ARCHIVE_${name}}>")
  endforeach()
  foreach(t ${D_SHARED})
    list(APPEND items "$<$<NOT:${on}>:${t}>")
  endforeach()
  set(${var} ${items} PARENT_SCOPE)
endfunction()

option(DORNIC_STATIC_DEPS "Link the dornic program with the static archives of the system libraries" ON)
if(DORNIC_SANITIZE OR DORNIC_FUZZ)
  set(DORNIC_STATIC_DEPS OFF)
endif()
dornic_static_dep(DORNIC_DEP_YAML SHARED PkgConfig::YAML ARCHIVES yaml)
dornic_static_dep(DORNIC_DEP_RE2 SHARED PkgConfig::RE2 ARCHIVES re2)
# libicui18n uses libicuuc, which reads its data from libicudata.
dornic_static_dep(DORNIC_DEP_ICU SHARED ICU::i18n ICU::uc ARCHIVES icui18n icuuc icudata)
dornic_static_dep(DORNIC_DEP_CRYPTO SHARED OpenSSL::Crypto ARCHIVES crypto)
dornic_static_dep(DORNIC_DEP_SQLITE SHARED SQLite::SQLite3 ARCHIVES sqlite3)
dornic_static_dep(DORNIC_DEP_CTEMPLATE SHARED PkgConfig::CTEMPLATE ARCHIVES ctemplate)
# ICU's data and OpenSSL load code at run time.
list(APPEND DORNIC_DEP_CRYPTO "$<$<BOOL:$<TARGET_PROPERTY:DORNIC_STATIC_DEPS>>:${CMAKE_DL_LIBS}>")
