#pragma once
// The built ISP tool that the tool's tests start.
namespace vurn::test {

const char* vurnhProgram();

}  // namespace vurn::test
