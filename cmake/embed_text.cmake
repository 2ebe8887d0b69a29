# Writes a text file into a C++ header as one std::string_view constant that
# holds the file byte for byte, so that the executable carries it:
#
#   cmake -DINPUT=FILE -DNAME=FILE-AS-NAMED -DOUTPUT=HEADER -DNAMESPACE=NS
#         -DCONSTANT=kName -P embed_text.cmake
#
# The text goes into a raw string literal, whose delimiter is one that does
# not occur in it.
cmake_minimum_required(VERSION 3.20)
foreach(variable INPUT NAME OUTPUT NAMESPACE CONSTANT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "embed_text.cmake: give -D${variable}=...")
  endif()
endforeach()

# A compiler keeps neither a NUL byte nor a carriage return in a raw string
# as it stands (and CMake reads no carriage return), so a file with either
# is refused.
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "(..)" " \\1" pairs "${hex}")
string(FIND "${pairs}" " 00" nulAt)
string(FIND "${pairs}" " 0d" returnAt)
if(NOT nulAt EQUAL -1 OR NOT returnAt EQUAL -1)
  message(FATAL_ERROR "${NAME}: holds a NUL byte or a carriage return")
endif()
file(READ "${INPUT}" text)

set(delimiter "")
foreach(n RANGE 0 99)
  string(FIND "${text}" ")text${n}\"" at)
  if(at EQUAL -1)
    set(delimiter "text${n}")
    break()
  endif()
endforeach()
if(delimiter STREQUAL "")
  message(FATAL_ERROR "${NAME}: no raw string delimiter free")
endif()

file(WRITE "${OUTPUT}" "// Made from ${NAME} by cmake/embed_text.cmake: edit that file instead.
#pragma once

#include <string_view>

namespace ${NAMESPACE} {

inline constexpr std::string_view ${CONSTANT} = R\"${delimiter}(${text})${delimiter}\";

}  // namespace ${NAMESPACE}
")
