// pcrt.h - the updater's run-time on Linux: what korvex-loader calls of its Windows run-time
// engine, its USB-serial vendor library and Windows, rebuilt from what the updater expects.
//
// The operations keep the names the updater calls them by (ComWrt, SetCtrlVal, Delay...);
// helpers of this stand-in itself carry the pcrt_ prefix.
//
// Time: every pause (Delay), serial time-out (SetComTime) and timer interval is multiplied
// by KORVEX_TIME_SCALE (0.01 = a hundred times faster), as for korvex-sim, so end-to-end runs
// with many fixed pauses stay short. Values passed in and read back stay the nominal ones.
//
// Threads: the user-interface thread is the one that calls pcrt_init and RunUserInterface;
// one worker thread may run a pool function beside it. Panel, control, serial and pop-up
// calls may be made from either thread; the panel tables are guarded by one lock inside.
//
// Errors: functions return 0 or a count on success and a negative number on failure, as the
// run-time did; RS-232 calls also leave their status for _GetRs232Err.
#pragma once
#include <cstddef>
#include <ctime>

// ---- start-up and front ends ---------------------------------------------------------------
//
// pcrt_init takes the program's command line and chooses the front end:
//   (none)              interactive terminal: the main panel drawn as text, keys press controls
//   --batch             for scripts and tests: the transcript on standard output, pop-ups
//                       printed and answered from options, exit status from the result
//   --press KEYS        (batch) press the controls with these keys, in order, once the event
//                       loop runs (several options or letters add up: --press fh)
//   --answer N          (batch) answer the next two-button question with button N (1 or 2);
//                       questions without an answer left take their Enter button
//   --popup-run WORD    (batch) the command run before a pop-up's button is pressed, as the
//                       user's hands would act on the instrument (several options make its
//                       argument vector; no shell; it gets 60 s, then it is ended), in the
//                       folder korvex-loader was started in
//   --dir FOLDER        take FOLDER as the program folder (default: the executable's folder)
//   --help              print the options and the environment variables, one line each
// Returns 0; 1 once --help printed them (the program then ends with status 0); -1 with a
// message on standard error for an unusable command line.
int pcrt_init(int argc, char *argv[]);
// True while the batch front end runs: no panel is drawn, only the transcript and the messages
// are seen.
bool pcrt_batch();

// ---- time ------------------------------------------------------------------------------------
double pcrt_time_scale();                 // KORVEX_TIME_SCALE, 1.0 when unset or invalid
double pcrt_now();                        // monotonic real seconds
void Delay(double seconds);               // a blocking wait of seconds x scale
// The updater's own clock in nominal seconds: real seconds / scale, or the virtual clock.
double pcrt_seconds();

// The virtual clock, for tests against a peer that answers at once: while it is on, Delay
// advances it by its nominal seconds (and still waits its scaled real time, so that a peer sees
// the bytes in the same order as without it), a read that ends at its time-out advances it by the port's
// nominal time-out (after the real, scaled wait), and a read that brings bytes or a write costs
// no time. Every write is marked with the clock's value, so that a test sees the pauses between
// what was sent. Turning it on starts the clock at 0 and forgets the marks.
struct pcrt_write_mark {
    double at;          // virtual seconds
    int count;          // bytes of the write
    unsigned char first;   // its first byte
};
constexpr int PCRT_MARK_MAX = 1 << 16;
void pcrt_virtual_clock(bool on);
bool pcrt_virtual_clock_on();
double pcrt_virtual_now();
void pcrt_virtual_advance(double seconds);
void pcrt_virtual_mark(int count, unsigned char first);
// Copies up to max marks, oldest first; their count (marks past PCRT_MARK_MAX are not kept).
int pcrt_virtual_marks(pcrt_write_mark *out, int max);
// The line account (pcrt_account.cpp): bytes that crossed the serial ports (written; read or
// flushed unread) and the nominal seconds of pauses and of reads that ran to their time-out.
struct pcrt_line_account {
    long long written, received;
    double pauses, timeouts;
};
void pcrt_account_bytes(long long written, long long received);
void pcrt_account_pause(double seconds);
void pcrt_account_timeout(double seconds);
pcrt_line_account pcrt_line_account_get();
// Written to path when the program exits; a relative path is taken from the current folder at
// the call.
void pcrt_line_account_to(const char *path);
// Wall clock: DateStr "MM-DD-YYYY" and TimeStr "HH:MM:SS" of the current local time, in a
// buffer of the calling thread that the next call overwrites.
const char *DateStr();
const char *TimeStr();
time_t pcrt_clock_now();
void pcrt_clock_set(time_t now);          // the clock reads now from here on and runs on
void pcrt_clock_hold(time_t now);         // the clock stands at now until set again

// ---- RS-232 ----------------------------------------------------------------------------------
constexpr int PCRT_COM_MAX = 32;          // COM port numbers 1 to 32
constexpr int kRS_IOTimeOut = -99;        // a read or write ended by its time-out
constexpr int kRS_UnknownSysError = -1;
constexpr int kRS_PortNotOpen = -3;
constexpr int kRS_BadPortNumber = -2;
constexpr int kRS_CannotOpenPort = -6;
constexpr int kRS_InvalidParameter = -7;

// Opens COM port `port` on the serial device of the port table (or on deviceName when it is
// not empty): raw, 8 data bits, the given parity and stop bits, no flow control. 0 or < 0.
int OpenComConfig(int port, const char *deviceName, long baudRate, int parity, int dataBits,
                  int stopBits, int inputQueueSize, int outputQueueSize);
int CloseCom(int port);
int ComWrt(int port, const char *buffer, int count);   // bytes written (all, or fewer at time-out)
int ComWrtByte(int port, int byte);                     // 1 or < 0
// Reads until count bytes came or the time-out ends; the count read.
int ComRd(int port, char *buffer, int count);
// Reads until the terminating byte (consumed, not stored), count bytes or the time-out; the
// count stored. A read ended by the terminator or the count leaves status 0.
int ComRdTerm(int port, char *buffer, int count, int terminationByte);
int ComRdByte(int port);                                // 0..255, or < 0 at time-out or error
int SetComTime(int port, double timeoutSeconds);        // the time-out of every later call
int SetXMode(int port, int mode);                       // XON/XOFF: 0 off
int SetCTSMode(int port, int mode);                     // hardware handshake: 0 off
int FlushInQ(int port);
int FlushOutQ(int port);
int _GetRs232Err();                   // status of this thread's last RS-232 call: 0 or < 0

// ---- port lookup (the USB-serial vendor library's device list) ------------------------------
//
// A small table of {description, device path, COM port number}. Entries added from the
// settings are the table; without any, the serial devices Linux lists in /dev/serial/by-id
// are, numbered from 1 in name order.
constexpr int PCRT_PORT_MAX = 16;
constexpr int PCRT_PORT_DESC = 64;
constexpr unsigned FT_LIST_ALL = 0x20000000;
constexpr unsigned FT_OPEN_BY_DESCRIPTION = 0x00000002;
typedef void *FT_HANDLE;
typedef unsigned long FT_STATUS;
constexpr FT_STATUS FT_OK = 0;
constexpr FT_STATUS FT_DEVICE_NOT_FOUND = 2;
constexpr FT_STATUS FT_INVALID_PARAMETER = 6;
int pcrt_port_add(const char *description, const char *path, int number);  // 0, or -1 full
void pcrt_port_clear();
const char *pcrt_port_path(int number);          // NULL when the table has no such port
// With FT_LIST_ALL | FT_OPEN_BY_DESCRIPTION: arg1 is an array of pointers to 64-byte buffers
// ended by a null pointer, arg2 the address of the count. Descriptions past the last buffer
// of the array are not written (the count still tells how many devices there are).
FT_STATUS FT_ListDevices(void *arg1, void *arg2, unsigned flags);
FT_STATUS FT_Open(int deviceIndex, FT_HANDLE *handle);
FT_STATUS FT_GetComPortNumber(FT_HANDLE handle, long *portNumber);  // -1 when none
FT_STATUS FT_Close(FT_HANDLE handle);

// ---- files, folders and dates ----------------------------------------------------------------
constexpr int VAL_READ_WRITE = 0, VAL_READ_ONLY = 1, VAL_WRITE_ONLY = 2;
constexpr int VAL_TRUNCATE = 0, VAL_APPEND = 1, VAL_OPEN_AS_IS = 2;
constexpr int VAL_BINARY = 0, VAL_ASCII = 1;
constexpr int PCRT_FILE_MAX = 32;
constexpr int MAX_PATHNAME_LEN = 300;
int OpenFile(const char *path, int readWriteMode, int action, int fileType);  // handle or < 0
int CloseFile(int handle);
int FmtFile(int handle, const char *format, ...) __attribute__((format(printf, 2, 3)));
int ReadLine(int handle, char *line, int maxChars);   // chars stored (line end dropped), -2 EOF
int WriteFile(int handle, const char *buffer, int count);
int GetFileInfo(const char *path, long *size);        // 1 exists, 0 does not
int pcrt_folder_exists(const char *path);             // 1 a folder is there, 0 not
int GetFileDate(const char *path, int *month, int *day, int *year);   // 0 or < 0
int CopyFile(const char *source, const char *target); // overwrites; 0 or < 0
int MakeDir(const char *path);                        // 0, or < 0 (also when it exists)
int SetDir(const char *path);
// The program folder: the executable's (or --dir's), without a trailing separator.
int GetProjectDir(char *folder);                      // fills at most MAX_PATHNAME_LEN bytes
// A relative folder is taken from the current folder at the call (the folder korvex-loader was
// started in, for --dir): the updater makes the program folder the current one later.
void pcrt_set_project_dir(const char *folder);
// path made absolute against the current folder (an absolute one as it is): 0, or -1 when
// the current folder cannot be read or the result does not fit size bytes.
int pcrt_path_absolute(const char *path, char *out, size_t size);
// The folder that stands for the root of a Windows drive: KORVEX_DRIVE_C for 'C', else the
// user's home folder.
int pcrt_drive_root(char drive, char *folder, size_t size);
// The shell's "open" action: starts xdg-open on the document, with no shell in between.
// 0 when the viewer was started, < 0 when it could not be.
int OpenDocumentInDefaultViewer(const char *documentFile, int windowDisplayOptions);
constexpr int VAL_NO_ZOOM = 0;

// Position of pattern in the first numberOfBytes of buffer (-1: to its end) from startIndex,
// or -1. With caseSensitive 0 letter case is ignored.
int FindPattern(const char *buffer, int startIndex, int numberOfBytes, const char *pattern,
                int caseSensitive, int startFromRight);

// ---- panels, controls, pop-ups and the event loop ---------------------------------------
//
// Panels come from a resource file (its name relative to the program folder), a text file of
// panels and their controls with positions, labels, keys and callbacks named as text; names are
// bound to the functions the program registered with pcrt_register_callbacks. A name that is
// not registered leaves its control without callback.
enum : int {
    EVENT_NONE = 0,
    EVENT_COMMIT = 1,       // a button or choice was pressed
    EVENT_CLOSE = 2,        // the panel's window is being closed
    EVENT_TIMER_TICK = 3,   // a timer control's interval has passed
};
enum : int {
    ATTR_DIMMED = 1,
    ATTR_VISIBLE,
    ATTR_LABEL_TEXT,
    ATTR_TOOLTIP_TEXT,
    ATTR_FILL_COLOR,
    ATTR_TEXT_COLOR,
    ATTR_INTERVAL,          // timer interval, seconds (double)
    ATTR_ENABLED,           // timer running
    ATTR_TITLE,             // panel title (SetPanelAttribute)
    ATTR_TEXT_BOLD,
};
constexpr int VAL_RED = 0xFF0000, VAL_GREEN = 0x00FF00, VAL_BLACK = 0x000000;
typedef int (*CtrlCallbackPtr)(int panel, int control, int event, void *callbackData,
                               int eventData1, int eventData2);
typedef int (*PanelCallbackPtr)(int panel, int event, void *callbackData, int eventData1,
                                int eventData2);
struct pcrt_callback_entry {
    const char *name;
    CtrlCallbackPtr control;   // one of the two is set
    PanelCallbackPtr panel;
};
void pcrt_register_callbacks(const pcrt_callback_entry *table, int count);

constexpr int PCRT_PANEL_MAX = 16;
constexpr int UIEResourceNotFound = -2;
constexpr int UIEBadPanel = -3;
constexpr int UIEBadControl = -4;
constexpr int UIEBadAttribute = -5;
int LoadPanel(int parentPanel, const char *resourceFile, int resourceId);  // handle or < 0
int DisplayPanel(int panel);
int HidePanel(int panel);
int DiscardPanel(int panel);
int InstallPopup(int panel);          // shows the panel as a modal pop-up
int RemovePopup(int panel);           // 0: the top pop-up, else that panel
int SetActivePanel(int panel);
int SetPanelAttribute(int panel, int attribute, const char *value);
int GetPanelAttribute(int panel, int attribute, char *value, size_t size);
// Values: a text box appends, a text control is replaced, gauges and numbers take doubles,
// indicators, radio buttons and toggles take 0 or 1.
int SetCtrlVal(int panel, int control, const char *text);
int SetCtrlVal(int panel, int control, int value);
int SetCtrlVal(int panel, int control, double value);
int GetCtrlVal(int panel, int control, int *value);
int GetCtrlVal(int panel, int control, double *value);
int GetCtrlVal(int panel, int control, char *text, size_t size);
int SetCtrlAttribute(int panel, int control, int attribute, int value);
int SetCtrlAttribute(int panel, int control, int attribute, double value);
int SetCtrlAttribute(int panel, int control, int attribute, const char *value);
int GetCtrlAttribute(int panel, int control, int attribute, int *value);
int GetCtrlAttribute(int panel, int control, int attribute, double *value);
int GetCtrlAttribute(int panel, int control, int attribute, char *value, size_t size);
int DefaultCtrl(int panel, int control);
int ResetTextBox(int panel, int control, const char *text);
int ResetTimer(int panel, int control);   // 0, 0: every timer restarts its interval

int MessagePopup(const char *title, const char *message);
// Two or three buttons; returns the number (1..3) of the button chosen.
int GenericMessagePopup(const char *title, const char *message, const char *button1,
                        const char *button2, const char *button3, char *response,
                        int maxResponseLength, int buttonAlignment, int activeControl,
                        int enterButton, int escapeButton);
// Waits for a commit on a control of the top pop-up and names it; the control's own callback is
// not called. Returns EVENT_COMMIT.
int GetUserEvent(int wait, int *panel, int *control);

int RunUserInterface();               // returns the value passed to QuitUserInterface
int QuitUserInterface(int returnCode);
int ProcessDrawEvents();
int SetWaitCursor(int on);

// ---- thread pool -----------------------------------------------------------------------------
typedef int (*ThreadFunctionPtr)(void *functionData);
constexpr int ATTR_TP_ACTIVE_FUNCTIONS = 7;   // number of functions running or waiting
constexpr int ATTR_TP_PROCESS_EVENTS = 4;
int CmtNewThreadPool(int numberOfThreads, int *poolHandle);
int CmtScheduleThreadPoolFunction(int poolHandle, ThreadFunctionPtr function, void *data,
                                  int *functionId);
int CmtGetThreadPoolAttribute(int poolHandle, int attribute, int *value);
int CmtSetThreadPoolAttribute(int poolHandle, int attribute, int value);
int CmtDiscardThreadPool(int poolHandle);      // waits for the running function
bool pcrt_pool_busy();                          // some pool function runs or waits
