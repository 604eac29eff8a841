// taviq [host options] [--] [viewer arguments]
#include "host/front_end.h"

int main(int argc, char** argv) { return taviq::host::run(argc, argv); }
