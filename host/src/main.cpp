/*
 * Hands control to ritmora::run; if that returns, the exit status is 0.
 */
#include "platform/run.h"

int main() { ritmora::run(); }
