#include "records_service.h"

namespace vurn::test {

std::string recordsProgram() { return VURN_RECORDS_PATH; }

}  // namespace vurn::test
