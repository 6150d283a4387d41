#pragma once
// The programs under test. Alone in their header: their paths are compiled
// into e2e_programs.cpp only, and a path compiled in is part of the compiler
// cache's key, so every other file hits from a clone elsewhere.
namespace vurn::e2e {

const char* cliProgram();
const char* vurnpackProgram();

}  // namespace vurn::e2e
