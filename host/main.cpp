// taviq [host options] [--] [viewer arguments]
#include "host/run.h"

int main(int argc, char** argv) { return taviq::host::run(argc, argv); }
