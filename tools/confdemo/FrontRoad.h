// confdemo --front: the app's sign-in road into a meeting against the loopback fakes (FrontRoad.cpp).
#pragma once

// Exit status: 0 when every stage completed, 1 otherwise.
int RunFrontRoad();
