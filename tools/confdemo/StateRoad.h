// confdemo --states: the conference states' road against fake servers (StateRoad.cpp).
#pragma once

// Exit status: 0 when every stage completed, 1 otherwise.
int RunStateRoad();
