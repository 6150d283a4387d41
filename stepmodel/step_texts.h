#pragma once
// Every text a window or the command line shows for the wizard's steps, each
// written once. Blanks and spellings are the program's own and are kept
// exactly ("programing" and "programming" both occur).
#include <cstdint>
#include <string>
#include <string_view>

#include "engine_texts.h"

namespace vurn::text {

inline constexpr std::string_view kApplicationTitle = "FlashVurn480";
inline constexpr std::string_view kWindowCaption = "VURN-480 module firmware update utility v.";
inline constexpr std::string_view kStartMessage = "VURN-480 module firmware update utility";

// Panel captions, top to bottom.
inline constexpr std::string_view kConnectWire = "Connect RS 232 wire to PC port and VURN-480 module";
inline constexpr std::string_view kSelectPort = "Select COM port";
inline constexpr std::string_view kFlashStarting = "Flash programming starting";
inline constexpr std::string_view kIdentification = "Device identification";
inline constexpr std::string_view kMemoryErasing = "Memory erasing";
inline constexpr std::string_view kMemoryErased = "Memory erasing completed";
inline constexpr std::string_view kFlashProgramming = "Flash programming";
inline constexpr std::string_view kDisconnectWire = "Disconnect RS 232 wire";

// Put in front of the last lit caption by steps 1 and 2.
inline constexpr std::string_view kInterruptedPrefix = "Interrupted ! ";
inline constexpr std::string_view kErrorPrefix = "Error !  ";

// Buttons and the port box.
inline constexpr std::string_view kNext = "Next";
inline constexpr std::string_view kAbort = "Abort";
inline constexpr std::string_view kStartAgain = "Start again";
inline constexpr std::string_view kLogButton = "--> Log";
inline constexpr std::string_view kNoPortText = "---";
// What assistive technology hears of the controls a caption does not name.
// The picture button's name where the picture cannot speak for it.
inline constexpr std::string_view kAboutButton = "About";
inline constexpr std::string_view kAboutButtonDescription = "Package and loader versions (F1)";
inline constexpr std::string_view kLogButtonDescription = "Shows the log window";
inline constexpr std::string_view kLogName = "Log";
inline constexpr std::string_view kPortBoxName = "COM port";
inline constexpr std::string_view kNoPortChosen = "No port chosen";
inline constexpr std::string_view kIllustrationName = "PC, RS 232 wire and VURN-480 module";
inline constexpr std::string_view kStatusPortDescription = "Port in use";
inline constexpr std::string_view kStatusTimeDescription = "Elapsed time";
inline constexpr std::string_view kStatusNoteDescription = "Status";
inline constexpr std::string_view kStatusReasonDescription = "What happened and what to do";

// Notes of the steps that light no panel.
inline constexpr std::string_view kResetting = "Resetting the module into its application";
inline constexpr std::string_view kEventsRemoving = "Events removing ...";
inline constexpr std::string_view kEventsRemoved = "Events removed";
inline constexpr std::string_view kFlashCompleted = "Flash programming completed successfully";

// What a step panel's state is, in words, for assistive technology: the
// colour alone tells nothing to a screen reader.
inline constexpr std::string_view kPanelCurrent = "current step";
inline constexpr std::string_view kPanelInProgress = "current step, in progress";
inline constexpr std::string_view kPanelCurrentInterrupted = "current step, interrupted";
inline constexpr std::string_view kPanelCurrentFailed = "current step, failed";
inline constexpr std::string_view kPanelDone = "done";
inline constexpr std::string_view kPanelCompleted = "completed";
inline constexpr std::string_view kPanelInterrupted = "interrupted";
inline constexpr std::string_view kPanelFailed = "failed";
inline constexpr std::string_view kPanelNotReached = "not reached";

// Steps 33 and 34 once the events were removed: the run has ended and the
// ISP stage waits for the user.
inline constexpr std::string_view kNextRunsIsp = "Press Next to run the ISP stage (ISP programing).";

// Messages and questions.
inline constexpr std::string_view kPortNotSelected = "    COM port not selected !  ";
// "%s" stands for the port name.
inline constexpr std::string_view kPortOpenError = "    Error opening port %s !    ";
inline constexpr std::string_view kAbortQuestion =
    "Are you sure to terminate programming ?\rTermintation of programming will make the device unusable !";
// The second line of the abort question alone, for a front end that asks nothing.
inline constexpr std::string_view kAbortWarning = "Termintation of programming will make the device unusable !";
inline constexpr std::string_view kIspStillRunning =
    "ISP programing is still running. Wait for its result, then press Start again.";
// An abort the engine refused: the shown step lagged behind a run already past programming.
inline constexpr std::string_view kRunFinishing =
    "The module is back in its application; the run is finishing and cannot be interrupted now.";
inline constexpr std::string_view kIspCannotInterrupt =
    "The ISP stage is running and cannot be interrupted; it ends by itself.";

// Where in a button's caption its Alt key letter stands (Alt+N Next, Alt+A
// Abort, Alt+S Start again, Alt+L "--> Log"), the same in every window;
// npos for a caption without one.
std::size_t accessKeyAt(std::string_view caption);

// "VURN-480 module firmware update utility v." and at most ten characters of the version.
std::string windowCaption(std::string_view version);
// "    Error opening port COM3 !    "
std::string portOpenError(std::string_view port);
// "Flash programming 45% completed..."
std::string flashProgressCaption(std::int32_t percent);
// "FlashVurn480 45%"
std::string flashProgressTitle(std::int32_t percent);
// Elapsed time as hours:minutes:seconds; hours go past 24 rather than wrap.
std::string elapsedText(std::int64_t seconds);

}  // namespace vurn::text
