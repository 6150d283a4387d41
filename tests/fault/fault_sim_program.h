#pragma once
// The built fault_sim program, for a failing run's repeat command. Alone in
// its header: its path is compiled into fault_sim_program.cpp only, and a
// path compiled in is part of the compiler cache's key.
namespace vurn::fault {

const char* faultSimProgram();

}  // namespace vurn::fault
