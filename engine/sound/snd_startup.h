// The sound subsystem's start-up calls: the sound front end, the sound
// system and the subtitles.
//
// The least the shell's start-up needs: each function below answers
// success and does nothing else yet; the owning subsystem builds it in
// place.
//
// Main thread only.
#pragma once

// Reads the sound paths and creates the sound lists.
bool gsInitSoundFrontEnd();
// Reads the sound configuration, the initial sound data and banks, and
// creates the sound driver.
bool gsInitSound();
// Reads "subtitles.ps".
bool gsInitSubtitles();
