// pemtrix: the desktop host. Everything it needs is compiled in; it reads no
// argument, file or environment variable of its own.

#include "lib/run.hpp"

int main() { return pemtrix::run(); }
