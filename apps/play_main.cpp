/*
 * Hands the command line to play_entry, whose result becomes the exit code.
 */
#include "apps/game_main.h"

int main(int argc, char** argv) { return vh2::play_entry(argc, argv); }
