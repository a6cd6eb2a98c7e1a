# Compiles files into the program: one generated C++ source whose top-level
# assembly pulls each file in with .incbin, plus a table of (name, bytes).
# Nothing is read from disk at run time. The source is rewritten only when the
# set of files changes; a change inside a file rebuilds it through OBJECT_DEPENDS.
#
#   quilvane_embed(<output.cpp> <base dir> <function> <files...>)
#
# <function> is the C++ function the source defines, either
#   embeddedFiles  ->  std::span<const quilvane::EmbeddedFile> quilvane::embeddedFiles()
#   or any other name  ->  std::string_view <name>() for exactly one file.
function(quilvane_embed output base function)
  set(files ${ARGN})
  set(asm "")
  set(table "")
  set(decls "")
  set(index 0)
  foreach(file IN LISTS files)
    file(RELATIVE_PATH name "${base}" "${file}")
    set(symbol "quilvane_embedded_${function}_${index}")
    string(APPEND asm
      "    \".globl ${symbol}_begin\\n.hidden ${symbol}_begin\\n.globl ${symbol}_end\\n.hidden ${symbol}_end\\n\"\n"
      "    \".balign 16\\n${symbol}_begin:\\n.incbin \\\"${file}\\\"\\n${symbol}_end:\\n\"\n")
    string(APPEND decls "extern \"C\" const char ${symbol}_begin[], ${symbol}_end[];\n")
    string(APPEND table "    {\"${name}\", {${symbol}_begin, static_cast<std::size_t>(${symbol}_end - ${symbol}_begin)}},\n")
    math(EXPR index "${index} + 1")
  endforeach()

  set(content "// Generated at build time; do not edit.\n#include <cstddef>\n#include <span>\n#include <string_view>\n")
  if(function STREQUAL "embeddedFiles")
    string(APPEND content "#include \"embedded_files.h\"\n")
  endif()
  if(files)
    string(APPEND content "\n__asm__(\n    \".pushsection .rodata\\n\"\n${asm}    \".popsection\\n\");\n\n${decls}")
  endif()
  if(function STREQUAL "embeddedFiles")
    string(APPEND content "\nnamespace quilvane {\nnamespace {\nconst EmbeddedFile kFiles[] = {\n${table}    {\"\", {}},\n};\n}  // namespace\n\n"
      "std::span<const EmbeddedFile> embeddedFiles() {\n  return std::span(kFiles, std::size(kFiles) - 1);\n}\n\n}  // namespace quilvane\n")
  else()
    list(LENGTH files count)
    if(NOT count EQUAL 1)
      message(FATAL_ERROR "quilvane_embed(${function}) takes exactly one file")
    endif()
    string(APPEND content "\nstd::string_view ${function}() {\n  return {quilvane_embedded_${function}_0_begin,\n          static_cast<std::size_t>(quilvane_embedded_${function}_0_end - quilvane_embedded_${function}_0_begin)};\n}\n")
  endif()
  file(CONFIGURE OUTPUT "${output}" CONTENT "${content}" @ONLY)
  set_source_files_properties("${output}" PROPERTIES GENERATED TRUE OBJECT_DEPENDS "${files}")
endfunction()
