/*
 * Runs the chat-log viewer, passing its program path so the folders can be found.
 */
#include "Cgi/annals/annals_viewer.h"

int main(int, char** argv) { return nalo::cgi::annals::runAnnalsProgram(argv[0]); }
