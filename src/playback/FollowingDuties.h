// The idle loop's following duties (HouseCleaning runs them first, before the loop restart and the
// remote commands) and the availability of the commands that belong to following. UI thread.
#pragma once

// Automatic stop and start, the count-off start, room for the recording.
void FollowingDuties();
// The availability of Play Back Performance and Restore and Wait, which the transport's own manager
// does not know.
void ManageAccompanimentAvailability();
