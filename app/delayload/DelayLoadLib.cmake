# Makes a delay-load import library for one system DLL from the toolchain's import library: the
# same exports, bound when first called instead of when the program starts (64-bit names: no
# call-convention decoration).
#   cmake -DNM=<nm> -DDLLTOOL=<dlltool> -DIMPLIB=<lib<name>.a> -DDLL=<name.dll> -DOUT=<lib<name>.a>
#         -P DelayLoadLib.cmake
execute_process(COMMAND ${NM} ${IMPLIB} OUTPUT_VARIABLE Symbols RESULT_VARIABLE Rc)
if(NOT Rc EQUAL 0)
  message(FATAL_ERROR "cannot read the exports of ${IMPLIB}")
endif()
# Every import entry "__imp_<name>" of the import library is an export of the DLL.
string(REGEX MATCHALL "[ \t]I __imp_[^\r\n]+" Entries "${Symbols}")
set(Names)
foreach(E IN LISTS Entries)
  string(REGEX REPLACE "^[ \t]I __imp_" "" Name "${E}")
  list(APPEND Names "${Name}")
endforeach()
if(NOT Names)
  message(FATAL_ERROR "no exports found in ${IMPLIB}")
endif()
list(REMOVE_DUPLICATES Names)
list(SORT Names)
list(JOIN Names "\n" Exports)
get_filename_component(Dir "${OUT}" DIRECTORY)
file(MAKE_DIRECTORY "${Dir}")
file(WRITE "${OUT}.def" "LIBRARY ${DLL}\nEXPORTS\n${Exports}\n")
execute_process(COMMAND ${DLLTOOL} --input-def ${OUT}.def --dllname ${DLL} --output-delaylib ${OUT} RESULT_VARIABLE Rc)
if(NOT Rc EQUAL 0)
  message(FATAL_ERROR "dlltool failed for ${DLL}")
endif()
