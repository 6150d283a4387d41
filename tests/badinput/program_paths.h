#pragma once
// The built programs that the bad-input tests start.
namespace vurn::test {

const char* vurnpackProgram();
const char* simulatorProgram();
const char* cliProgram();

}  // namespace vurn::test
