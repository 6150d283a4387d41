#pragma once
// The built simulated module (vurn480-sim). Alone in its header: its path is
// compiled into simulator_program.cpp only, and a path compiled in is part
// of the compiler cache's key.
namespace vurn::test {

const char* simulatorProgram();

}  // namespace vurn::test
