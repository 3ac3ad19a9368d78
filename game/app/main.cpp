// ringroll: the desktop player of the game (see Player.h).
#include "app/Player.h"

int main(int argc, char** argv) {
    return ringroll::app::runPlayer(argc, argv);
}
