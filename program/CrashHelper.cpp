// quorvanel-crash: started by the crash handler of a faulting Quorvanel
// process with its dump, its process id and the pipe of its application.
#include "velk/crash/CrashHelper.h"

int main(int argc, char** argv) { return Velk::RunCrashHelper(argc, argv); }
