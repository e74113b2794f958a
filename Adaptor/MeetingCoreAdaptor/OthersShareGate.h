// Whether the local user may now see other users' screen shares and media shares. The
// meeting-room notify asks before it tells a share change; the role-permission manager (which
// builds on this library) installs the answer when it is made: its share helper of the latest
// refresh. Until a check is installed every answer is NO, as it is while the manager has no
// helper yet.
//
// Threads: any. One lock, over the installed check only (a leaf); the check runs outside it and
// may itself take the manager's lock.
#pragma once

#include <functional>

namespace meetingcoreadaptor {

enum class OthersShare { Screen, Media };
using OthersShareCheck = std::function<bool(OthersShare)>;

// Replaces the check; an empty one answers NO to everything.
void SetOthersShareCheck(OthersShareCheck check);
bool MayShowOthersShare(OthersShare kind);

}  // namespace meetingcoreadaptor
