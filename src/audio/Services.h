#pragma once
// The process-wide services, started in a fixed order when the main window is
// created and stopped when it is destroyed: the audio system
// (theSoundSystem, see SoundSystem.h), the library database and the tag
// reader. The scanner thread uses the database and the tag reader, so both
// outlive it. Start and stop run on the GUI thread.

#include <fx.h>

class DBHandler;
class TagReader;

/// The library database; null until startServices created it.
extern DBHandler* theDatabase;
/// The tag reader; null until startServices created it.
extern TagReader* theTagReader;

/// Starts the audio system with 8 channels, opens the database on
/// "MusicLibrary.db" in the user's data folder and creates the tag reader.
/// On failure `errorText` says why and what was created so far stays (for
/// stopServices); a database failure leaves the tag reader uncreated.
bool startServices(FX::FXString& errorText);

/// Destroys the tag reader, releases the audio system, closes the database.
/// Call once, after every sound was released. Always true.
bool stopServices();
