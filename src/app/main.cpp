/*
 * Hands the command line to Main, whose result becomes the exit status.
 */
#include "app/app.h"

int main(int argc, char** argv) { return tav::app::Main(argc, argv); }
