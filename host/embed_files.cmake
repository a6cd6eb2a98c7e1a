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
    # PE objects have no symbol visibility: .hidden is for ELF only.
    if(WIN32)
      set(hide_begin "")
      set(hide_end "")
    else()
      set(hide_begin ".hidden ${symbol}_begin\\n")
      set(hide_end ".hidden ${symbol}_end\\n")
    endif()
    string(APPEND asm
      "    \".globl ${symbol}_begin\\n${hide_begin}.globl ${symbol}_end\\n${hide_end}\"\n"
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
    if(WIN32)
      # COFF has no section stack: switch to read-only data and back to the
      # text section the compiler has open at the top of this file.
      set(open_section ".section .rdata,\\\"dr\\\"")
      set(close_section ".text")
    else()
      set(open_section ".pushsection .rodata")
      set(close_section ".popsection")
    endif()
    string(APPEND content "\n__asm__(\n    \"${open_section}\\n\"\n${asm}    \"${close_section}\\n\");\n\n${decls}")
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
