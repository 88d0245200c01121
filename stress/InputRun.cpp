#include "Runs.h"
namespace stress { int inputRun(const StressOptions&) { return 0; } }
