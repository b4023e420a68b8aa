/* A WebView2 runtime double: the engine DLL of a runtime folder, enough of it to host mivo.exe
 * under wine, where no real runtime runs. It records what the host asks for (data folder, browser
 * arguments, zoom setting, filter, first navigation), raises requests on the internal origin,
 * permission requests and navigations, records the host's answers, checks the window's sizes, and
 * closes the window.
 *
 * Written in C with every vtable laid out by slot number, straight from the public WebView2.idl
 * and apart from the host's C++ declarations: a method the host declares in the wrong place
 * lands on a slot here that records "unexpected", and the tests fail.
 *
 * Set by the tests: MIVO_DOUBLE_RECORD, the file to record into (one "key<TAB>value" line per
 * fact; each answer's body goes to that path + ".body<N>"), and MIVO_DOUBLE_REQUESTS, the file
 * listing the addresses to request, one a line, "worker " before one a service worker asks for;
 * MIVO_DOUBLE_FAIL, "environment" or "controller" to report that creation as failed;
 * MIVO_DOUBLE_WEBVIEW, "classic" for a runtime without ICoreWebView2_22, whose filters see only
 * the document's requests; MIVO_DOUBLE_SCENARIO, what happens instead of a plain run:
 * "close_before_environment" and "close_before_controller" close the window while that creation
 * is under way, "browser_exits" ends the browser process while the page is shown, and
 * "renderer_exits_twice" ends the page's renderer twice in a row; "stays_open" leaves the window
 * open for the test to close.
 *
 * The engine's version resource names the runtime's version, as a real engine's does. */
#define COBJMACROS
#include <windows.h>
#include <eventtoken.h>
#include <objbase.h>
#include <shellapi.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

/* Sizes the address list, the exchanges and the responses alike. Addresses past it are not read
   from the list, and a response past it is refused with E_OUTOFMEMORY. */
#define MAX_REQUESTS 64
/* Must be at least the size of the largest vtable, the webview's 125, because make_vtable copies
   that many entries out of stubs. */
#define STUB_SLOTS 128

/* The interfaces' IIDs, from the IDL. */
static const GUID kIidUnknown = {0x00000000, 0x0000, 0x0000, {0xc0, 0, 0, 0, 0, 0, 0, 0x46}};
static const GUID kIidEnvironment = {0xb96d755e, 0x0319, 0x4e92, {0xa2, 0x96, 0x23, 0x43, 0x6f, 0x46, 0xa1, 0xfc}};
static const GUID kIidEnvironmentOptions = {0x2fde08a8, 0x1e9a, 0x4766, {0x8c, 0x05, 0x95, 0xa9, 0xce, 0xb9, 0xd1, 0xc5}};
static const GUID kIidEnvironmentCompleted = {0x4e8a3389, 0xc9d8, 0x4bd2, {0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d}};
static const GUID kIidControllerCompleted = {0x6c4819f3, 0xc9b7, 0x4260, {0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c}};
static const GUID kIidController = {0x4d00c0d1, 0x9434, 0x4eb6, {0x80, 0x78, 0x86, 0x97, 0xa5, 0x60, 0x33, 0x4f}};
static const GUID kIidWebView = {0x76eceacb, 0x0462, 0x4d94, {0xac, 0x83, 0x42, 0x3a, 0x67, 0x93, 0x77, 0x5e}};
static const GUID kIidSettings = {0xe562e4f0, 0xd7fa, 0x43ac, {0x8d, 0x71, 0xc0, 0x51, 0x50, 0x49, 0x9f, 0x00}};
static const GUID kIidResourceArgs = {0x453e667f, 0x12c7, 0x49d4, {0xbe, 0x6d, 0xdd, 0xbe, 0x79, 0x56, 0xf5, 0x7a}};
static const GUID kIidResourceHandler = {0xab00b74c, 0x15f1, 0x4646, {0x80, 0xe8, 0xe7, 0x63, 0x41, 0xd2, 0x5d, 0x71}};
static const GUID kIidRequest = {0x97055cd4, 0x512c, 0x4264, {0x8b, 0x5f, 0xe3, 0xf4, 0x46, 0xce, 0xa6, 0xa5}};
static const GUID kIidResponse = {0xaafcc94f, 0xfa27, 0x48fd, {0x97, 0xdf, 0x83, 0x0e, 0xf7, 0x5a, 0xae, 0xc9}};
static const GUID kIidDeferral = {0xc10e7f7b, 0xb585, 0x46f0, {0xa6, 0x23, 0x8b, 0xef, 0xbf, 0x3e, 0x4e, 0xe0}};
static const GUID kIidPermissionArgs = {0x973ae2ef, 0xff18, 0x4894, {0x8f, 0xb2, 0x3c, 0x75, 0x8f, 0x04, 0x68, 0x10}};
static const GUID kIidPermissionHandler = {0x15e1c6a3, 0xc72a, 0x4df3, {0x91, 0xd7, 0xd0, 0x97, 0xfb, 0xec, 0x6b, 0xfd}};
static const GUID kIidNewWindowArgs = {0x34acb11c, 0xfc37, 0x4418, {0x91, 0x32, 0xf9, 0xc2, 0x1d, 0x1e, 0xaf, 0xb9}};
static const GUID kIidNewWindowHandler = {0xd4c185fe, 0xc81c, 0x4989, {0x97, 0xaf, 0x2d, 0x3f, 0xa7, 0xab, 0x56, 0x51}};
static const GUID kIidNavigationArgs = {0x5b495469, 0xe119, 0x438a, {0x9b, 0x18, 0x76, 0x04, 0xf2, 0x5f, 0x2e, 0x49}};
static const GUID kIidNavigationHandler = {0x9adbe429, 0xf36d, 0x432b, {0x9d, 0xdc, 0xf8, 0x88, 0x1f, 0xbd, 0x76, 0xe3}};
static const GUID kIidWebView22 = {0xdb75dfc7, 0xa857, 0x4632, {0xa3, 0x98, 0x69, 0x69, 0xdd, 0xe2, 0x6c, 0x0a}};
static const GUID kIidScriptAddedHandler = {0xb99369f3, 0x9b11, 0x47b5, {0xbc, 0x6f, 0x8e, 0x78, 0x95, 0xfc, 0xea, 0x17}};
static const GUID kIidProcessFailedHandler = {0x79e0aea4, 0x990b, 0x42d9, {0xaa, 0x1d, 0x0f, 0xcc, 0x2e, 0x5b, 0xc7, 0xf1}};
static const GUID kIidProcessFailedArgs = {0x8155a9a4, 0x1474, 0x4a86, {0x8c, 0xae, 0x15, 0x1b, 0x0f, 0xa6, 0xb8, 0xca}};

/* The source kind of a service worker's requests, in the mask of ICoreWebView2_22's filter. */
#define SOURCE_KIND_SERVICE_WORKER 0x4

/* ---- recording ---- */

static FILE* record_file;
/* The DLL's own handle, not the program's; the webview window's class is registered under it. */
static HMODULE double_module;
/* One UTF-16 unit takes at most three bytes in UTF-8, hence the factor. */
static char record_path[MAX_PATH * 3];
static DWORD owner_thread;

/* Does nothing when no record file is open, so callers need not check. Each line is flushed at
   once, so the facts recorded so far survive if the process ends abruptly. */
static void record(const char* key, const char* format, ...) {
  if (!record_file) return;
  va_list args;
  va_start(args, format);
  fprintf(record_file, "%s\t", key);
  vfprintf(record_file, format, args);
  fputc('\n', record_file);
  fflush(record_file);
  va_end(args);
}

static void utf8_of(const wchar_t* text, char* out, int size) {
  out[0] = '\0';
  if (text) WideCharToMultiByte(CP_UTF8, 0, text, -1, out, size, NULL, NULL);
}

/* NULL is written as "(null)", which keeps it apart from an empty string in the record. */
static void record_wide(const char* key, const wchar_t* text) {
  char utf8[4096];
  utf8_of(text, utf8, sizeof utf8);
  record(key, "%s", text ? utf8 : "(null)");
}

/* WebView2 objects belong to the thread that created the environment. */
static void expect_owner_thread(const char* what) {
  if (GetCurrentThreadId() != owner_thread) record("wrong_thread", "%s", what);
}

/* The copy passes to the caller, who frees it with CoTaskMemFree, as COM requires for strings
   handed out through a pointer. */
static wchar_t* co_task_copy(const wchar_t* text) {
  const size_t bytes = (wcslen(text) + 1) * sizeof(wchar_t);
  wchar_t* copy = (wchar_t*)CoTaskMemAlloc(bytes);
  if (copy) memcpy(copy, text, bytes);
  return copy;
}

/* ---- objects: a vtable laid out by slot, a name, a count ---- */

/* One slot of a vtable; each is cast to its own signature where it is called. */
typedef void (*Slot)(void);

/* The vtable pointer must stay the first member, since that is where COM callers look for it. For
   the same reason the larger structs below begin with an Object, and a pointer to one can be cast
   to the other. The name appears in the record when an unexpected slot is called. */
typedef struct Object {
  Slot* vtable;
  const char* name;
  const GUID* iid;
  LONG references;
} Object;

static void unexpected(Object* self, int slot) { record("unexpected", "%s slot %d", self->name, slot); }

/* Makes one function per slot, because a stub has no other way to tell which slot it was called
   through. It takes only self: in the x64 calling convention the caller cleans up, so the real
   method may have more arguments. Output parameters are left untouched. */
#define STUB(n) \
  static HRESULT STDMETHODCALLTYPE stub_##n(Object* self) { unexpected(self, n); return E_NOTIMPL; }
STUB(0) STUB(1) STUB(2) STUB(3) STUB(4) STUB(5) STUB(6) STUB(7) STUB(8) STUB(9)
STUB(10) STUB(11) STUB(12) STUB(13) STUB(14) STUB(15) STUB(16) STUB(17) STUB(18) STUB(19)
STUB(20) STUB(21) STUB(22) STUB(23) STUB(24) STUB(25) STUB(26) STUB(27) STUB(28) STUB(29)
STUB(30) STUB(31) STUB(32) STUB(33) STUB(34) STUB(35) STUB(36) STUB(37) STUB(38) STUB(39)
STUB(40) STUB(41) STUB(42) STUB(43) STUB(44) STUB(45) STUB(46) STUB(47) STUB(48) STUB(49)
STUB(50) STUB(51) STUB(52) STUB(53) STUB(54) STUB(55) STUB(56) STUB(57) STUB(58) STUB(59)
STUB(60) STUB(61) STUB(62) STUB(63) STUB(64) STUB(65) STUB(66) STUB(67) STUB(68) STUB(69)
STUB(70) STUB(71) STUB(72) STUB(73) STUB(74) STUB(75) STUB(76) STUB(77) STUB(78) STUB(79)
STUB(80) STUB(81) STUB(82) STUB(83) STUB(84) STUB(85) STUB(86) STUB(87) STUB(88) STUB(89)
STUB(90) STUB(91) STUB(92) STUB(93) STUB(94) STUB(95) STUB(96) STUB(97) STUB(98) STUB(99)
STUB(100) STUB(101) STUB(102) STUB(103) STUB(104) STUB(105) STUB(106) STUB(107) STUB(108) STUB(109)
STUB(110) STUB(111) STUB(112) STUB(113) STUB(114) STUB(115) STUB(116) STUB(117) STUB(118) STUB(119)
STUB(120) STUB(121) STUB(122) STUB(123) STUB(124) STUB(125) STUB(126) STUB(127)
static const Slot stubs[STUB_SLOTS] = {
    (Slot)stub_0, (Slot)stub_1, (Slot)stub_2, (Slot)stub_3, (Slot)stub_4, (Slot)stub_5, (Slot)stub_6,
    (Slot)stub_7, (Slot)stub_8, (Slot)stub_9, (Slot)stub_10, (Slot)stub_11, (Slot)stub_12, (Slot)stub_13,
    (Slot)stub_14, (Slot)stub_15, (Slot)stub_16, (Slot)stub_17, (Slot)stub_18, (Slot)stub_19, (Slot)stub_20,
    (Slot)stub_21, (Slot)stub_22, (Slot)stub_23, (Slot)stub_24, (Slot)stub_25, (Slot)stub_26, (Slot)stub_27,
    (Slot)stub_28, (Slot)stub_29, (Slot)stub_30, (Slot)stub_31, (Slot)stub_32, (Slot)stub_33, (Slot)stub_34,
    (Slot)stub_35, (Slot)stub_36, (Slot)stub_37, (Slot)stub_38, (Slot)stub_39, (Slot)stub_40, (Slot)stub_41,
    (Slot)stub_42, (Slot)stub_43, (Slot)stub_44, (Slot)stub_45, (Slot)stub_46, (Slot)stub_47, (Slot)stub_48,
    (Slot)stub_49, (Slot)stub_50, (Slot)stub_51, (Slot)stub_52, (Slot)stub_53, (Slot)stub_54, (Slot)stub_55,
    (Slot)stub_56, (Slot)stub_57, (Slot)stub_58, (Slot)stub_59, (Slot)stub_60, (Slot)stub_61, (Slot)stub_62,
    (Slot)stub_63, (Slot)stub_64, (Slot)stub_65, (Slot)stub_66, (Slot)stub_67, (Slot)stub_68, (Slot)stub_69,
    (Slot)stub_70, (Slot)stub_71, (Slot)stub_72, (Slot)stub_73, (Slot)stub_74, (Slot)stub_75, (Slot)stub_76,
    (Slot)stub_77, (Slot)stub_78, (Slot)stub_79, (Slot)stub_80, (Slot)stub_81, (Slot)stub_82, (Slot)stub_83,
    (Slot)stub_84, (Slot)stub_85, (Slot)stub_86, (Slot)stub_87, (Slot)stub_88, (Slot)stub_89, (Slot)stub_90,
    (Slot)stub_91, (Slot)stub_92, (Slot)stub_93, (Slot)stub_94, (Slot)stub_95, (Slot)stub_96, (Slot)stub_97,
    (Slot)stub_98, (Slot)stub_99, (Slot)stub_100, (Slot)stub_101, (Slot)stub_102, (Slot)stub_103, (Slot)stub_104,
    (Slot)stub_105, (Slot)stub_106, (Slot)stub_107, (Slot)stub_108, (Slot)stub_109, (Slot)stub_110, (Slot)stub_111,
    (Slot)stub_112, (Slot)stub_113, (Slot)stub_114, (Slot)stub_115, (Slot)stub_116, (Slot)stub_117, (Slot)stub_118,
    (Slot)stub_119, (Slot)stub_120, (Slot)stub_121, (Slot)stub_122, (Slot)stub_123, (Slot)stub_124, (Slot)stub_125,
    (Slot)stub_126, (Slot)stub_127};

/* Declared early because QueryInterface needs it, while the setting it reads is defined further
   down. */
static int offers_webview22(void);

static HRESULT STDMETHODCALLTYPE object_query_interface(Object* self, REFIID iid, void** out) {
  /* The later interface extends the base one, so the same object and vtable serve both; answering
     the newer IID needs only the check that this run offers it. */
  const int is_webview22 = IsEqualGUID(self->iid, &kIidWebView) && IsEqualGUID(iid, &kIidWebView22);
  if (IsEqualGUID(iid, &kIidUnknown) || IsEqualGUID(iid, self->iid) || (is_webview22 && offers_webview22())) {
    *out = self;
    InterlockedIncrement(&self->references);
    return S_OK;
  }
  *out = NULL;
  /* The output has been cleared first, so a host that ignores the failure finds NULL and not an
     old pointer. */
  return E_NOINTERFACE;
}
static ULONG STDMETHODCALLTYPE object_add_ref(Object* self) { return (ULONG)InterlockedIncrement(&self->references); }
/* Objects live as long as the process: the double never frees, so a host that releases once too
 * often is not hidden by a crash in the double. */
static ULONG STDMETHODCALLTYPE object_release(Object* self) { return (ULONG)InterlockedDecrement(&self->references); }

/* Fills every slot with its recording stub and then puts IUnknown in the first three. It must run
   before the interface's own methods are set, or it would overwrite them. */
static void make_vtable(Slot* vtable, int slots) {
  for (int i = 0; i < slots; ++i) vtable[i] = stubs[i];
  vtable[0] = (Slot)object_query_interface;
  vtable[1] = (Slot)object_add_ref;
  vtable[2] = (Slot)object_release;
}

/* The count starts at 1 for the double's own hold on the object. Calling this again on the same
   object resets the count. */
static void init_object(Object* object, Slot* vtable, const char* name, const GUID* iid) {
  object->vtable = vtable;
  object->name = name;
  object->iid = iid;
  object->references = 1;
}

/* Calling what the host implements: IUnknown's three slots, then Invoke at slot 3. */
typedef struct HostObject {
  /* The double knows nothing of a host object beyond this pointer, so every call goes through a
     numbered slot. */
  Slot* vtable;
} HostObject;
typedef HRESULT(STDMETHODCALLTYPE* QueryInterfaceSlot)(HostObject*, REFIID, void**);
typedef ULONG(STDMETHODCALLTYPE* AddRefSlot)(HostObject*);
typedef ULONG(STDMETHODCALLTYPE* ReleaseSlot)(HostObject*);
/* Invoke has two shapes: completion handlers get a result code and the created object, event
   handlers get the sender and the event's arguments. Both sit at slot 3, so the caller must pick
   the cast that fits the handler. */
typedef HRESULT(STDMETHODCALLTYPE* InvokeWithResult)(HostObject*, HRESULT, void*);
typedef HRESULT(STDMETHODCALLTYPE* InvokeWithArgs)(HostObject*, void* sender, void* args);
typedef HRESULT(STDMETHODCALLTYPE* GetStringSlot)(HostObject*, LPWSTR*);

static void host_add_ref(HostObject* object) { ((AddRefSlot)object->vtable[1])(object); }
static void host_release(HostObject* object) { ((ReleaseSlot)object->vtable[2])(object); }

/* The host must answer for its own interface and for IUnknown. */
static void check_host_interface(HostObject* object, const GUID* iid, const char* name) {
  /* A missing interface is recorded and the run goes on, so a single run can show several faults
     in the host. */
  void* found = NULL;
  if (FAILED(((QueryInterfaceSlot)object->vtable[0])(object, iid, &found)) || !found) {
    record("host_interface_missing", "%s", name);
    return;
  }
  /* A successful QueryInterface added a reference, which is given back here. */
  host_release((HostObject*)found);
}

/* ---- the scripted run, posted to the host's thread one step at a time ---- */

enum Step {
  /* The chain of a plain run: environment, controller, then requests once the host navigates,
     guards after the last request is completed, process failures, sizes, close. The step for an
     added script stands outside the chain and is posted whenever the host passes a completion
     handler. Each step posts the next one, or leaves that to the host's reply, so the host's
     message loop runs in between. */
  STEP_ENVIRONMENT = WM_APP + 1,
  STEP_CONTROLLER,
  STEP_SCRIPT_ADDED,
  STEP_REQUESTS,
  STEP_GUARDS,
  STEP_PROCESSES,
  STEP_SIZES,
  STEP_CLOSE,
};

static HWND mailbox;
static HWND parent_window;
/* The two completion handlers and the script's are held for one call and then released. The event
   handlers below keep their reference to the end of the run. */
static HostObject* environment_completed;
static HostObject* controller_completed;
static HostObject* resource_handler;
static HostObject* permission_handler;
static HostObject* new_window_handler;
static HostObject* navigation_handler;
static HostObject* process_failed_handler;
static HostObject* script_added_handler;
static wchar_t failing_step[32];
static wchar_t scenario[64];
static wchar_t webview_kind[32];
/* Listed counts the addresses, total only those that reach the host, and answered the deferrals
   completed. The run moves on when answered equals total. */
static int requests_listed;
static int requests_total;
static int requests_answered;
static wchar_t request_urls[MAX_REQUESTS][1024];
static int request_from_worker[MAX_REQUESTS];
/* Set when the host registers a source filter that covers service workers on the internal origin;
   without it their requests are recorded as not routed. */
static int worker_requests_routed;
static int navigated;
/* Set once the creation has been answered, whether with success, failure or an abort, so that the
   destruction of the webview's window does not answer it again. */
static int controller_delivered;
static int controller_closed;
/* From here on the host should hold no controller, and the calls that expect_live_controller
   guards are recorded as late use. */
static int creation_aborted;
/* The runtime event the host is handling right now, if any. */
static const char* current_event;
/* What the double is doing to the window when the host tells the webview it moved. */
static const char* window_phase = "start";

/* Anything but "classic" offers the newer interface, so a run that leaves the variable unset has
   it too. */
static int offers_webview22(void) { return wcscmp(webview_kind, L"classic") != 0; }
static int scenario_is(const wchar_t* name) { return wcscmp(scenario, name) == 0; }

static Object environment, controller, webview, settings;
static Slot environment_vtable[8];
static Slot controller_vtable[26];
/* ICoreWebView2's 58 methods and the 62 of _2 to _21 after IUnknown: ICoreWebView2_22's two
 * follow at slots 123 and 124. */
static Slot webview_vtable[125];
static Slot settings_vtable[21];

/* ---- responses ---- */

typedef struct Response {
  /* Kept first, so that the Object pointer the host passes to put_Response can be cast back to the
     Response. */
  Object object;
  IStream* content;
  int status;
  wchar_t reason[64];
  wchar_t headers[2048];
} Response;
static Slot response_vtable[10];
static Response responses[MAX_REQUESTS];
static int responses_made;

/* ---- one request on the internal origin: its args, request and deferral ---- */

typedef struct Exchange {
  /* Three COM objects in one struct, so only the first shares its address. The others find their
     exchange through EXCHANGE_OF. */
  Object args;
  Object request;
  Object deferral;
  int index;
  /* NULL until the host puts a response; an exchange completed without one is recorded as "none". */
  Response* response;
  int completed;
} Exchange;
static Slot resource_args_vtable[8];
static Slot request_vtable[10];
static Slot deferral_vtable[4];
static Exchange exchanges[MAX_REQUESTS];

/* Steps back from a member to the struct around it by subtracting the member's offset. The member
   named must be the one the pointer really refers to, as nothing checks it. */
#define EXCHANGE_OF(member, pointer) ((Exchange*)((char*)(pointer)-offsetof(Exchange, member)))

static HRESULT STDMETHODCALLTYPE request_get_uri(Object* self, LPWSTR* uri) {
  *uri = co_task_copy(request_urls[EXCHANGE_OF(request, self)->index]);
  return S_OK;
}

static HRESULT STDMETHODCALLTYPE args_get_request(Object* self, Object** request) {
  Exchange* exchange = EXCHANGE_OF(args, self);
  /* Getters hand out a counted reference, which the host has to release. */
  InterlockedIncrement(&exchange->request.references);
  *request = &exchange->request;
  return S_OK;
}

static HRESULT STDMETHODCALLTYPE args_get_response(Object* self, Object** response) {
  Exchange* exchange = EXCHANGE_OF(args, self);
  *response = exchange->response ? &exchange->response->object : NULL;
  if (*response) InterlockedIncrement(&(*response)->references);
  return S_OK;
}

static HRESULT STDMETHODCALLTYPE args_put_response(Object* self, Object* response) {
  expect_owner_thread("put_Response");
  Exchange* exchange = EXCHANGE_OF(args, self);
  /* The answer is written to the record at Complete, so a response put after that is noted here
     and does not show in the answer line. */
  if (exchange->completed) record("late_response", "%d", exchange->index);
  InterlockedIncrement(&response->references);
  exchange->response = (Response*)response;
  return S_OK;
}

static HRESULT STDMETHODCALLTYPE args_get_deferral(Object* self, Object** deferral) {
  Exchange* exchange = EXCHANGE_OF(args, self);
  InterlockedIncrement(&exchange->deferral.references);
  *deferral = &exchange->deferral;
  return S_OK;
}

/* Context 0 is given for every request, so the host has to decide by the address. */
static HRESULT STDMETHODCALLTYPE args_get_resource_context(Object* self, int* context) {
  (void)self;
  *context = 0;
  return S_OK;
}

/* Runs once per exchange, from deferral_complete, because reading the body moves the stream on. It
   writes one answer line, a line per header and the body's length, while the bytes themselves go
   to a file of their own. */
static void record_answer(Exchange* exchange) {
  const int i = exchange->index;
  Response* response = exchange->response;
  if (!response) {
    record("answer", "%d none", i);
    return;
  }
  char reason[256];
  utf8_of(response->reason, reason, sizeof reason);
  record("answer", "%d %d %s", i, response->status, reason);
  char headers[4096];
  utf8_of(response->headers, headers, sizeof headers);
  /* strtok cuts at CR and LF alike and skips empty pieces, so "A: 1\r\nB: 2\r\n" gives two lines.
     It writes into the text, which is why it works on the local copy. */
  for (char* line = strtok(headers, "\r\n"); line; line = strtok(NULL, "\r\n")) record("header", "%d %s", i, line);

  /* Beside the record only: a run that keeps none would leave ".body0" in whatever folder it ran in. */
  char body_path[sizeof record_path + 16];
  snprintf(body_path, sizeof body_path, "%s.body%d", record_path, i);
  FILE* body = record_file ? fopen(body_path, "wb") : NULL;
  unsigned long total = 0;
  if (response->content) {
    char buffer[8192];
    ULONG read = 0;
    /* Read from where the stream stands, as the webview does: a host that leaves it at the end
     * serves an empty body. */
    while (SUCCEEDED(IStream_Read(response->content, buffer, sizeof buffer, &read)) && read > 0) {
      if (body) fwrite(buffer, 1, read, body);
      total += read;
    }
  }
  if (body) fclose(body);
  /* The length counts what was read from the stream, whether or not a file was open to take it. */
  record("body", "%d %lu", i, total);
}

static long long milliseconds_since_start(void) {
  FILETIME creation, exited, kernel, user, now;
  GetProcessTimes(GetCurrentProcess(), &creation, &exited, &kernel, &user);
  GetSystemTimeAsFileTime(&now);
  /* FILETIME counts units of 100 nanoseconds, split over two 32-bit halves. 10,000 of them make a
     millisecond, so a difference of 2,500,000 comes out as 250. */
  const ULONGLONG start = ((ULONGLONG)creation.dwHighDateTime << 32) | creation.dwLowDateTime;
  const ULONGLONG current = ((ULONGLONG)now.dwHighDateTime << 32) | now.dwLowDateTime;
  return (long long)((current - start) / 10000);
}

/* Only this call counts an answer, so a host that never completes a deferral keeps the run from
   reaching the guards. */
static HRESULT STDMETHODCALLTYPE deferral_complete(Object* self) {
  expect_owner_thread("Complete");
  Exchange* exchange = EXCHANGE_OF(deferral, self);
  /* Refused before anything is counted; otherwise one request completed twice could make the total
     while another was still open. */
  if (exchange->completed) {
    record("completed_twice", "%d", exchange->index);
    return E_FAIL;
  }
  exchange->completed = 1;
  /* Taken before the answer is recorded, so the time spent reading the body is left out. */
  if (requests_answered == 0) record("first_answer_ms", "%lld", milliseconds_since_start());
  record_answer(exchange);
  /* Posted and not called, because the host is still inside Complete at this point and should
     return to its message loop first. */
  if (++requests_answered == requests_total) PostMessageW(mailbox, STEP_GUARDS, 0, 0);
  return S_OK;
}

/* The exchange lives in a static array, so the host may keep the deferral after its handler
   returns and complete it later. The three objects must be ready before Invoke, as the host may
   use them all inside that call. */
static void raise_request(int index) {
  Exchange* exchange = &exchanges[index];
  exchange->index = index;
  init_object(&exchange->args, resource_args_vtable, "WebResourceRequestedEventArgs", &kIidResourceArgs);
  init_object(&exchange->request, request_vtable, "WebResourceRequest", &kIidRequest);
  init_object(&exchange->deferral, deferral_vtable, "Deferral", &kIidDeferral);
  ((InvokeWithArgs)resource_handler->vtable[3])(resource_handler, &webview, &exchange->args);
}

/* ---- permission requests ---- */

typedef struct Permission {
  /* Built on the stack of raise_permission, so the host has to decide before its handler returns.
     The slot for a deferral is left a stub, and asking for one is recorded as unexpected. */
  Object args;
  const wchar_t* uri;
  int kind;
  int state;
} Permission;
static Slot permission_vtable[9];

static HRESULT STDMETHODCALLTYPE permission_get_uri(Permission* self, LPWSTR* uri) {
  *uri = co_task_copy(self->uri);
  return S_OK;
}
static HRESULT STDMETHODCALLTYPE permission_get_kind(Permission* self, int* kind) {
  *kind = self->kind;
  return S_OK;
}
/* Reports each request as started by the user, so a host cannot refuse one on the ground that it
   was not. */
static HRESULT STDMETHODCALLTYPE permission_get_user_initiated(Permission* self, BOOL* initiated) {
  (void)self;
  *initiated = TRUE;
  return S_OK;
}
static HRESULT STDMETHODCALLTYPE permission_get_state(Permission* self, int* state) {
  *state = self->state;
  return S_OK;
}
static HRESULT STDMETHODCALLTYPE permission_put_state(Permission* self, int state) {
  self->state = state;
  return S_OK;
}

static void raise_permission(const wchar_t* uri, int kind) {
  Permission permission;
  init_object(&permission.args, permission_vtable, "PermissionRequestedEventArgs", &kIidPermissionArgs);
  permission.uri = uri;
  permission.kind = kind;
  /* 0 is the API's default state, so a 0 in the record means the host made no decision. */
  permission.state = 0;
  ((InvokeWithArgs)permission_handler->vtable[3])(permission_handler, &webview, &permission);
  char utf8[1024];
  utf8_of(uri, utf8, sizeof utf8);
  /* Written after Invoke, when the state holds the host's answer. */
  record("permission", "%d %d %s", kind, permission.state, utf8);
}

/* ---- new windows ---- */

typedef struct NewWindow {
  Object args;
  const wchar_t* uri;
  BOOL handled;
} NewWindow;
static Slot new_window_vtable[11];

static HRESULT STDMETHODCALLTYPE new_window_get_uri(NewWindow* self, LPWSTR* uri) {
  *uri = co_task_copy(self->uri);
  return S_OK;
}
/* A host that supplies a webview for the new window gets success, but the fact is recorded. */
static HRESULT STDMETHODCALLTYPE new_window_put_new_window(NewWindow* self, void* webview_for_window) {
  (void)webview_for_window;
  record("new_window_webview", "given for %s", self->args.name);
  return S_OK;
}
static HRESULT STDMETHODCALLTYPE new_window_put_handled(NewWindow* self, BOOL handled) {
  self->handled = handled;
  return S_OK;
}
static HRESULT STDMETHODCALLTYPE new_window_get_handled(NewWindow* self, BOOL* handled) {
  *handled = self->handled;
  return S_OK;
}

static void raise_new_window(const wchar_t* uri) {
  NewWindow request;
  init_object(&request.args, new_window_vtable, "NewWindowRequestedEventArgs", &kIidNewWindowArgs);
  request.uri = uri;
  request.handled = FALSE;
  /* Names the event for the length of the call, so that watched_shell_execute can tell whether the
     host opened an address from inside the handler. It is cleared straight afterwards, and later
     calls then count as coming from the message loop. */
  current_event = "NewWindowRequested";
  ((InvokeWithArgs)new_window_handler->vtable[3])(new_window_handler, &webview, &request);
  current_event = NULL;
  char utf8[1024];
  utf8_of(uri, utf8, sizeof utf8);
  record("new_window", "%d %s", request.handled ? 1 : 0, utf8);
}

/* ---- navigations ---- */

typedef struct Navigation {
  Object args;
  const wchar_t* uri;
  BOOL cancel;
} Navigation;
static Slot navigation_vtable[10];

static HRESULT STDMETHODCALLTYPE navigation_get_uri(Navigation* self, LPWSTR* uri) {
  *uri = co_task_copy(self->uri);
  return S_OK;
}
/* Serves two slots of the navigation arguments, and answers FALSE through both. */
static HRESULT STDMETHODCALLTYPE navigation_get_flag(Navigation* self, BOOL* flag) {
  (void)self;
  *flag = FALSE;
  return S_OK;
}
static HRESULT STDMETHODCALLTYPE navigation_get_cancel(Navigation* self, BOOL* cancel) {
  *cancel = self->cancel;
  return S_OK;
}
static HRESULT STDMETHODCALLTYPE navigation_put_cancel(Navigation* self, BOOL cancel) {
  self->cancel = cancel;
  return S_OK;
}

static void raise_navigation(const wchar_t* uri) {
  Navigation navigation;
  init_object(&navigation.args, navigation_vtable, "NavigationStartingEventArgs", &kIidNavigationArgs);
  navigation.uri = uri;
  navigation.cancel = FALSE;
  current_event = "NavigationStarting";
  ((InvokeWithArgs)navigation_handler->vtable[3])(navigation_handler, &webview, &navigation);
  current_event = NULL;
  char utf8[1024];
  utf8_of(uri, utf8, sizeof utf8);
  record("navigation", "%d %s", navigation.cancel ? 1 : 0, utf8);
}

/* The window's large icon as the window system holds it: its size, and its pixels top row first
 * in BGRA order, written to the record's path + ".icon". */
static void record_window_icon(HWND window) {
  /* Asks the window for its own icon first and falls back on the one registered with its class. */
  HICON icon = (HICON)SendMessageW(window, WM_GETICON, ICON_BIG, 0);
  if (!icon) icon = (HICON)GetClassLongPtrW(window, GCLP_HICON);
  ICONINFO info;
  BITMAP bitmap;
  if (!icon || !GetIconInfo(icon, &info) || !info.hbmColor ||
      !GetObjectW(info.hbmColor, sizeof bitmap, &bitmap)) {
    record("window_icon", "none");
    return;
  }
  BITMAPINFO format = {0};
  format.bmiHeader.biSize = sizeof format.bmiHeader;
  format.bmiHeader.biWidth = bitmap.bmWidth;
  /* A negative height asks GetDIBits for the top row first; a positive one would give the rows
     bottom up. */
  format.bmiHeader.biHeight = -bitmap.bmHeight;
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = 32;
  format.bmiHeader.biCompression = BI_RGB;
  /* 256 KiB, too much to put on the stack lightly. An icon wider or taller than 256 pixels is not
     copied: rows stays 0, the file comes out empty, and only the size is recorded. */
  static unsigned char pixels[256 * 256 * 4];
  HDC screen = GetDC(NULL);
  const int rows = bitmap.bmWidth <= 256 && bitmap.bmHeight <= 256
                       ? GetDIBits(screen, info.hbmColor, 0, (UINT)bitmap.bmHeight, pixels, &format, DIB_RGB_COLORS)
                       : 0;
  ReleaseDC(NULL, screen);
  char icon_path[sizeof record_path + 8];
  snprintf(icon_path, sizeof icon_path, "%s.icon", record_path);
  FILE* out = record_file ? fopen(icon_path, "wb") : NULL;
  if (out) {
    fwrite(pixels, 4, (size_t)rows * (size_t)bitmap.bmWidth, out);
    fclose(out);
  }
  record("window_icon", "%ldx%ld", bitmap.bmWidth, bitmap.bmHeight);
  /* GetIconInfo made these bitmaps as copies, and the caller has to delete them. */
  DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
}

/* ---- process failures ---- */

typedef struct ProcessFailure {
  Object args;
  int kind;
} ProcessFailure;
static Slot process_failure_vtable[4];

static HRESULT STDMETHODCALLTYPE process_failure_get_kind(ProcessFailure* self, int* kind) {
  *kind = self->kind;
  return S_OK;
}

static void raise_process_failure(int kind) {
  ProcessFailure failure;
  init_object(&failure.args, process_failure_vtable, "ProcessFailedEventArgs", &kIidProcessFailedArgs);
  failure.kind = kind;
  /* Written before the host is told, so that what it does in response, such as a reload, follows
     this line in the record. */
  record("process_failed", "%d", kind);
  ((InvokeWithArgs)process_failed_handler->vtable[3])(process_failed_handler, &webview, &failure);
}

/* ---- the shell, watched ---- */

/* mivo.exe's import of ShellExecuteW is pointed here, to record whether it is called from inside
 * a runtime event, which the runtime does not allow, or from the message loop. */
typedef HINSTANCE(WINAPI* ShellExecuteFunction)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT);
static ShellExecuteFunction real_shell_execute;

static HINSTANCE WINAPI watched_shell_execute(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters,
                                              LPCWSTR folder, INT show) {
  /* Records where the call came from and then passes it on unchanged, so the shell still opens
     what it was given. */
  record("shell_execute", "%s", current_event ? current_event : "message loop");
  return real_shell_execute(owner, verb, file, parameters, folder, show);
}

/* Walks the import table of the running program and replaces the entry that holds ShellExecuteW's
   address. Only the program's own imports change: calls from other modules, or through an address
   looked up at run time, are not seen. */
static void watch_shell_execute(void) {
  BYTE* exe = (BYTE*)GetModuleHandleW(NULL);
  const IMAGE_NT_HEADERS* headers = (const IMAGE_NT_HEADERS*)(exe + ((const IMAGE_DOS_HEADER*)exe)->e_lfanew);
  const IMAGE_DATA_DIRECTORY imports = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (!imports.VirtualAddress) return;
  /* The list of modules ends with an entry whose Name is 0, and each module's list of functions
     with a 0 address. */
  for (const IMAGE_IMPORT_DESCRIPTOR* module = (const IMAGE_IMPORT_DESCRIPTOR*)(exe + imports.VirtualAddress);
       module->Name; ++module) {
    for (IMAGE_THUNK_DATA* entry = (IMAGE_THUNK_DATA*)(exe + module->FirstThunk); entry->u1.Function; ++entry) {
      if (entry->u1.Function != (ULONG_PTR)ShellExecuteW) continue;
      DWORD protection = 0;
      /* Import entries may lie in read-only memory, so the page is opened for the write and its
         old protection put back afterwards. */
      VirtualProtect(&entry->u1.Function, sizeof entry->u1.Function, PAGE_READWRITE, &protection);
      real_shell_execute = ShellExecuteW;
      entry->u1.Function = (ULONG_PTR)watched_shell_execute;
      /* protection is also passed to receive the old value, because VirtualProtect fails without a
         place for it. */
      VirtualProtect(&entry->u1.Function, sizeof entry->u1.Function, protection, &protection);
    }
  }
}

/* ---- the webview's own window in the parent, as a real runtime makes it ---- */

static int request_mailbox_exists(void) {
  HWND found = NULL;
  /* Each search resumes after the window found last. Another running copy may have a window of
     this class, so a match counts only when it belongs to this process. */
  while ((found = FindWindowExW(HWND_MESSAGE, found, L"Mivo.RequestMailbox", NULL))) {
    DWORD process = 0;
    GetWindowThreadProcessId(found, &process);
    if (process == GetCurrentProcessId()) return 1;
  }
  return 0;
}

/* Destroyed with its parent. A creation still under way then fails with E_ABORT before
 * DestroyWindow returns; this double then completes it a second time, as a late answer. */
static LRESULT CALLBACK webview_window_procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) {
    /* Recorded before an unfinished creation is answered, so it shows what the host had already
       closed when its window went down. */
    record("webview_window_destroyed", "controller_closed %d request_mailbox %d", controller_closed,
           request_mailbox_exists());
    if (controller_completed && !controller_delivered) {
      /* Both flags are set before the handler runs, so any use the host makes of the controller
         during these calls is already noted as late. */
      controller_delivered = 1;
      creation_aborted = 1;
      record("creation_aborted", "1");
      ((InvokeWithResult)controller_completed->vtable[3])(controller_completed, E_ABORT, NULL);
      ((InvokeWithResult)controller_completed->vtable[3])(controller_completed, S_OK, &controller);
      /* Gives back the reference taken when the creation was asked for; neither answer follows it. */
      host_release(controller_completed);
    }
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

static void make_webview_window(HWND parent) {
  WNDCLASSW window_class = {0};
  window_class.lpfnWndProc = webview_window_procedure;
  window_class.hInstance = double_module;
  window_class.lpszClassName = L"MivoRuntimeDoubleWebView";
  RegisterClassW(&window_class);
  /* A child of no size is enough: destroying the parent destroys it as well, and the WM_DESTROY it
     gets is what the double waits for. */
  CreateWindowExW(0, L"MivoRuntimeDoubleWebView", L"", WS_CHILD, 0, 0, 0, 0, parent, NULL, double_module, NULL);
}

/* A controller handed over after an abort must be left alone. */
static void expect_live_controller(const char* what) {
  if (creation_aborted) record("late_use", "%s", what);
}

/* ---- the environment ---- */

static HRESULT STDMETHODCALLTYPE environment_create_controller(Object* self, HWND parent, HostObject* completed) {
  (void)self;
  expect_owner_thread("CreateCoreWebView2Controller");
  parent_window = parent;
  RECT client;
  GetClientRect(parent, &client);
  record("client_at_creation", "%ldx%ld", client.right - client.left, client.bottom - client.top);
  wchar_t title[64] = L"";
  GetWindowTextW(parent, title, 64);
  record_wide("window_title", title);
  record_window_icon(parent);
  check_host_interface(completed, &kIidControllerCompleted, "CreateCoreWebView2ControllerCompletedHandler");
  /* The answer comes after this call has returned, so the handler needs a reference of its own
     until then. */
  host_add_ref(completed);
  controller_completed = completed;
  make_webview_window(parent);
  /* No answer is posted in this scenario. Closing the parent destroys the webview's window, and
     its procedure answers the creation with an abort. */
  if (scenario_is(L"close_before_controller")) {
    PostMessageW(parent, WM_CLOSE, 0, 0);
  } else {
    PostMessageW(mailbox, STEP_CONTROLLER, 0, 0);
  }
  return S_OK;
}

static HRESULT STDMETHODCALLTYPE environment_create_response(Object* self, IStream* content, int status,
                                                             LPCWSTR reason, LPCWSTR headers, Object** out) {
  (void)self;
  expect_owner_thread("CreateWebResourceResponse");
  /* The pool is used up one entry per response and nothing goes back to it. */
  if (responses_made == MAX_REQUESTS) return E_OUTOFMEMORY;
  Response* response = &responses[responses_made++];
  init_object(&response->object, response_vtable, "WebResourceResponse", &kIidResponse);
  response->content = content;
  /* The host may release its stream as soon as this call returns, while the body is read only when
     the deferral completes. */
  if (content) IStream_AddRef(content);
  response->status = status;
  /* The pool is static and starts as zeros, so copying one unit less than the array holds leaves a
     terminator in place. */
  wcsncpy(response->reason, reason ? reason : L"", 63);
  wcsncpy(response->headers, headers ? headers : L"", 2047);
  *out = &response->object;
  return S_OK;
}

/* ---- the controller ---- */

static HRESULT STDMETHODCALLTYPE controller_put_bounds(Object* self, RECT bounds) {
  (void)self;
  expect_live_controller("put_Bounds");
  record("bounds", "%ldx%ld", bounds.right - bounds.left, bounds.bottom - bounds.top);
  return S_OK;
}
static HRESULT STDMETHODCALLTYPE controller_move_focus(Object* self, int reason) {
  (void)self;
  expect_live_controller("MoveFocus");
  record("move_focus", "%d", reason);
  return S_OK;
}
static HRESULT STDMETHODCALLTYPE controller_notify_position(Object* self) {
  (void)self;
  expect_live_controller("NotifyParentWindowPositionChanged");
  /* The phase tells which action of check_sizes made the host report a move. */
  record("position_notified", "%s", window_phase);
  return S_OK;
}
static HRESULT STDMETHODCALLTYPE controller_close(Object* self) {
  (void)self;
  expect_live_controller("Close");
  controller_closed = 1;
  /* Shows whether the parent window still existed when the host closed the controller. */
  record("controller_closed", "window %d", IsWindow(parent_window) ? 1 : 0);
  return S_OK;
}
static HRESULT STDMETHODCALLTYPE controller_get_webview(Object* self, Object** out) {
  (void)self;
  expect_live_controller("get_CoreWebView2");
  InterlockedIncrement(&webview.references);
  *out = &webview;
  return S_OK;
}

/* ---- the webview and its settings ---- */

static HRESULT STDMETHODCALLTYPE webview_get_settings(Object* self, Object** out) {
  (void)self;
  InterlockedIncrement(&settings.references);
  *out = &settings;
  return S_OK;
}

static HRESULT STDMETHODCALLTYPE webview_navigate(Object* self, LPCWSTR uri) {
  (void)self;
  record_wide("navigate", uri);
  navigated = 1;
  /* Handlers have to be in place before the first navigation, or its own request would find none. */
  if (!resource_handler) record("navigate_before_filter", "1");
  /* The address navigated to becomes request 0, ahead of the ones read from the list. */
  wcsncpy(request_urls[0], uri, 1023);
  PostMessageW(mailbox, STEP_REQUESTS, 0, 0);
  return S_OK;
}

/* Shared by all the event registrations. There is room for one handler per event, so a second
   registration would take the place of the first, and every token is 1. The reference keeps the
   handler alive while later steps call it. */
static HRESULT keep_handler(HostObject* handler, HostObject** slot, const GUID* iid, const char* name,
                            EventRegistrationToken* token) {
  check_host_interface(handler, iid, name);
  host_add_ref(handler);
  *slot = handler;
  token->value = 1;
  record("handler", "%s", name);
  return S_OK;
}

static HRESULT STDMETHODCALLTYPE webview_add_navigation_starting(Object* self, HostObject* handler,
                                                                 EventRegistrationToken* token) {
  (void)self;
  return keep_handler(handler, &navigation_handler, &kIidNavigationHandler, "NavigationStarting", token);
}
static HRESULT STDMETHODCALLTYPE webview_add_permission_requested(Object* self, HostObject* handler,
                                                                  EventRegistrationToken* token) {
  (void)self;
  return keep_handler(handler, &permission_handler, &kIidPermissionHandler, "PermissionRequested", token);
}
static HRESULT STDMETHODCALLTYPE webview_add_new_window_requested(Object* self, HostObject* handler,
                                                                  EventRegistrationToken* token) {
  (void)self;
  return keep_handler(handler, &new_window_handler, &kIidNewWindowHandler, "NewWindowRequested", token);
}
static HRESULT STDMETHODCALLTYPE webview_add_web_resource_requested(Object* self, HostObject* handler,
                                                                    EventRegistrationToken* token) {
  (void)self;
  return keep_handler(handler, &resource_handler, &kIidResourceHandler, "WebResourceRequested", token);
}
static HRESULT STDMETHODCALLTYPE webview_add_filter(Object* self, LPCWSTR uri, int context) {
  (void)self;
  char utf8[1024];
  utf8_of(uri, utf8, sizeof utf8);
  record("filter", "%d %s", context, utf8);
  return S_OK;
}
static HRESULT STDMETHODCALLTYPE webview_add_source_filter(Object* self, LPCWSTR uri, int context,
                                                           unsigned int source_kinds) {
  (void)self;
  char utf8[1024];
  utf8_of(uri, utf8, sizeof utf8);
  record("source_filter", "%d 0x%x %s", context, source_kinds, utf8);
  /* Only this exact pattern together with the service worker bit opens the route. Any other filter
     is recorded and changes nothing. */
  if (uri && wcscmp(uri, L"http://mivo.localhost/*") == 0 && (source_kinds & SOURCE_KIND_SERVICE_WORKER)) {
    worker_requests_routed = 1;
  }
  return S_OK;
}
static HRESULT STDMETHODCALLTYPE webview_add_process_failed(Object* self, HostObject* handler,
                                                            EventRegistrationToken* token) {
  (void)self;
  return keep_handler(handler, &process_failed_handler, &kIidProcessFailedHandler, "ProcessFailed", token);
}
static HRESULT STDMETHODCALLTYPE webview_add_script(Object* self, LPCWSTR script, HostObject* added) {
  (void)self;
  record_wide("document_script", script);
  /* A script added after navigating would miss the first document, so the order is recorded. */
  if (navigated) record("script_after_navigate", "1");
  /* Without a completion handler there is nothing to answer, and no step is posted. */
  if (added) {
    check_host_interface(added, &kIidScriptAddedHandler, "AddScriptToExecuteOnDocumentCreatedCompletedHandler");
    host_add_ref(added);
    script_added_handler = added;
    PostMessageW(mailbox, STEP_SCRIPT_ADDED, 0, 0);
  }
  return S_OK;
}
static HRESULT STDMETHODCALLTYPE webview_reload(Object* self) {
  (void)self;
  /* Only records the call: no new navigation or requests follow from it. */
  record("reload", "1");
  return S_OK;
}

static HRESULT STDMETHODCALLTYPE settings_put_zoom_control(Object* self, BOOL enabled) {
  (void)self;
  record("zoom_control", "%d", enabled ? 1 : 0);
  return S_OK;
}

/* ---- the steps ---- */

static void read_request_list(void) {
  requests_listed = 1;  /* the first navigation's own request */
  wchar_t path[MAX_PATH];
  if (!GetEnvironmentVariableW(L"MIVO_DOUBLE_REQUESTS", path, MAX_PATH)) return;
  FILE* list = _wfopen(path, L"rb");
  if (!list) return;
  char line[1024];
  static const char kWorker[] = "worker ";
  /* Stops when the table is full. Empty lines are skipped and take no index, so the numbers in the
     record count the addresses kept, starting from 1. */
  while (requests_listed < MAX_REQUESTS && fgets(line, sizeof line, list)) {
    line[strcspn(line, "\r\n")] = '\0';
    if (!line[0]) continue;
    /* sizeof counts the terminator, hence the 1 taken off; the same length then skips the prefix
       when the address is stored. */
    const int from_worker = strncmp(line, kWorker, sizeof kWorker - 1) == 0;
    request_from_worker[requests_listed] = from_worker;
    MultiByteToWideChar(CP_UTF8, 0, line + (from_worker ? sizeof kWorker - 1 : 0), -1, request_urls[requests_listed],
                        1024);
    ++requests_listed;
  }
  fclose(list);
}

/* A worker's request reaches the host only through a filter for its source kind; any other goes
 * to the network, which the double records. */
static void run_requests(void) {
  read_request_list();
  int routed[MAX_REQUESTS];
  /* The total must be final before the first request is raised: a host may complete a deferral
     inside its handler, and a total still growing could be matched too early. Request 0 is never a
     worker's, so at least one request is always raised. */
  requests_total = 0;
  for (int i = 0; i < requests_listed; ++i) {
    routed[i] = !request_from_worker[i] || worker_requests_routed;
    if (routed[i]) {
      ++requests_total;
    } else {
      record_wide("not_routed", request_urls[i]);
    }
  }
  record("requests", "%d", requests_total);
  /* All raised before any is answered, as a page's requests overlap. */
  for (int i = 0; i < requests_listed; ++i) {
    if (routed[i]) raise_request(i);
  }
}

/* What the page may do: permissions, new windows, navigations away. */
static void run_guards(void) {
  /* The page's own address comes first, then a foreign one, so the record shows both what the host
     lets through and what it cancels. */
  raise_navigation(request_urls[0]);
  raise_navigation(L"https://example.org/mivo/repository");
  raise_new_window(L"https://example.org/mivo/new-window");
  raise_new_window(L"file:///C:/windows/system32/notepad.exe");
  raise_permission(L"http://mivo.localhost/index.html", 1);  /* microphone */
  raise_permission(L"http://mivo.localhost/index.html", 11); /* MIDI with system-exclusive messages */
  raise_permission(L"http://mivo.localhost/index.html", 0);  /* plain MIDI, which the SDK does not name */
  raise_permission(L"http://mivo.localhost/index.html", 2);  /* camera */
  /* This host name merely begins like the internal one. A check that compares only the start of
     the address would take it for the page itself. */
  raise_permission(L"http://mivo.localhost.example.org/", 1);
  raise_permission(L"http://mivo.localhost.example.org/", 0);
  PostMessageW(mailbox, STEP_PROCESSES, 0, 0);
}

/* A renderer that ends, one that hangs, or the browser process itself. */
static void run_process_failures(void) {
  if (scenario_is(L"browser_exits")) {
    raise_process_failure(0);
    /* Leaves without posting a step, so only the host can bring the run to its end. */
    return; /* the host ends the run */
  }
  if (scenario_is(L"renderer_exits_twice")) {
    raise_process_failure(1);
    raise_process_failure(1);
    return; /* the host reloads once, then ends the run */
  }
  /* Kind 1 is a renderer that ended and kind 2 one that stopped responding; the run goes on after
     both. */
  raise_process_failure(1);
  raise_process_failure(2);
  PostMessageW(mailbox, STEP_SIZES, 0, 0);
}

static void check_sizes(void) {
  /* Focus leaves the window and comes back, as when the user switches to another program. */
  record("refocus", "1");
  SetFocus(NULL);
  SetFocus(parent_window);
  RECT client;
  GetClientRect(parent_window, &client);
  record("client", "%ldx%ld", client.right - client.left, client.bottom - client.top);
  /* Asks for 60 by 60 pixels of outer size. The client size read back shows how far the host let
     the window shrink; the position arguments are ignored because of SWP_NOMOVE. */
  SetWindowPos(parent_window, NULL, 0, 0, 60, 60, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  GetClientRect(parent_window, &client);
  record("client_after_shrink", "%ldx%ld", client.right - client.left, client.bottom - client.top);
  SetWindowPos(parent_window, NULL, 0, 0, 1000, 1100, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  GetClientRect(parent_window, &client);
  record("client_after_grow", "%ldx%ld", client.right - client.left, client.bottom - client.top);
  /* Moved by the program, then dragged by the user. */
  RECT frame;
  GetWindowRect(parent_window, &frame);
  /* Set before the move, because SetWindowPos delivers its messages before it returns and the
     host's notification must find the new phase. */
  window_phase = "move";
  SetWindowPos(parent_window, NULL, frame.left + 17, frame.top + 13, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  window_phase = "moving";
  GetWindowRect(parent_window, &frame);
  OffsetRect(&frame, 5, 5);
  /* Plays one message of a drag, with a rectangle 5 pixels further on; the window itself is not
     moved by it. */
  SendMessageW(parent_window, WM_MOVING, WMSZ_BOTTOMRIGHT, (LPARAM)&frame);
  window_phase = "still";
  PostMessageW(mailbox, STEP_CLOSE, 0, 0);
}

/* Runs in the host's own message loop, on the thread that created the environment, so each handler
   is called from where the host expects it. */
static LRESULT CALLBACK mailbox_procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case STEP_ENVIRONMENT:
      if (wcscmp(failing_step, L"environment") == 0) {
        ((InvokeWithResult)environment_completed->vtable[3])(environment_completed, E_FAIL, NULL);
      } else {
        ((InvokeWithResult)environment_completed->vtable[3])(environment_completed, S_OK, &environment);
      }
      /* Balances the reference taken when the environment was asked for. The handler is not called
         again. */
      host_release(environment_completed);
      return 0;
    case STEP_CONTROLLER:
      /* Set before the handler runs: a host that destroys its window inside the call would
         otherwise have the creation answered a second time. */
      controller_delivered = 1;
      if (wcscmp(failing_step, L"controller") == 0) {
        ((InvokeWithResult)controller_completed->vtable[3])(controller_completed, E_FAIL, NULL);
      } else {
        ((InvokeWithResult)controller_completed->vtable[3])(controller_completed, S_OK, &controller);
      }
      host_release(controller_completed);
      return 0;
    case STEP_REQUESTS:
      run_requests();
      return 0;
    case STEP_SCRIPT_ADDED:
      ((InvokeWithResult)script_added_handler->vtable[3])(script_added_handler, S_OK, (void*)L"1");
      /* The handler's single call is over, so the reference from webview_add_script goes back. */
      host_release(script_added_handler);
      return 0;
    case STEP_GUARDS:
      run_guards();
      return 0;
    case STEP_PROCESSES:
      run_process_failures();
      return 0;
    case STEP_SIZES:
      check_sizes();
      return 0;
    case STEP_CLOSE:
      if (scenario_is(L"stays_open")) return 0; /* the test closes the window */
      record("closing", "1");
      /* Closes the window as a user would, through the host's own handling of WM_CLOSE. */
      PostMessageW(parent_window, WM_CLOSE, 0, 0);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

/* Places each method at its position in the IDL, counting from 3 after IUnknown. A slot not named
   here keeps its stub, so a method moved by mistake makes correct host calls show up as
   unexpected. */
static void build_vtables(void) {
  make_vtable(environment_vtable, 8);
  environment_vtable[3] = (Slot)environment_create_controller;
  environment_vtable[4] = (Slot)environment_create_response;

  make_vtable(controller_vtable, 26);
  controller_vtable[6] = (Slot)controller_put_bounds;
  controller_vtable[12] = (Slot)controller_move_focus;
  controller_vtable[23] = (Slot)controller_notify_position;
  controller_vtable[24] = (Slot)controller_close;
  controller_vtable[25] = (Slot)controller_get_webview;

  make_vtable(webview_vtable, 125);
  webview_vtable[3] = (Slot)webview_get_settings;
  webview_vtable[5] = (Slot)webview_navigate;
  webview_vtable[7] = (Slot)webview_add_navigation_starting;
  webview_vtable[23] = (Slot)webview_add_permission_requested;
  webview_vtable[25] = (Slot)webview_add_process_failed;
  webview_vtable[27] = (Slot)webview_add_script;
  webview_vtable[31] = (Slot)webview_reload;
  webview_vtable[44] = (Slot)webview_add_new_window_requested;
  webview_vtable[55] = (Slot)webview_add_web_resource_requested;
  webview_vtable[57] = (Slot)webview_add_filter;
  /* The first slot after those of the older interfaces; slot 124, next to it, stays a stub. */
  webview_vtable[123] = (Slot)webview_add_source_filter;

  make_vtable(process_failure_vtable, 4);
  process_failure_vtable[3] = (Slot)process_failure_get_kind;

  make_vtable(settings_vtable, 21);
  /* The one setting the double answers to; a host that touches another one is recorded as
     unexpected. */
  settings_vtable[18] = (Slot)settings_put_zoom_control;

  make_vtable(resource_args_vtable, 8);
  resource_args_vtable[3] = (Slot)args_get_request;
  resource_args_vtable[4] = (Slot)args_get_response;
  resource_args_vtable[5] = (Slot)args_put_response;
  resource_args_vtable[6] = (Slot)args_get_deferral;
  resource_args_vtable[7] = (Slot)args_get_resource_context;

  make_vtable(request_vtable, 10);
  request_vtable[3] = (Slot)request_get_uri;

  make_vtable(deferral_vtable, 4);
  deferral_vtable[3] = (Slot)deferral_complete;

  /* Nothing beyond IUnknown is answered: the double reads its own fields, and the host has no call
     to make on a response once it is created. */
  make_vtable(response_vtable, 10);

  make_vtable(permission_vtable, 9);
  permission_vtable[3] = (Slot)permission_get_uri;
  permission_vtable[4] = (Slot)permission_get_kind;
  permission_vtable[5] = (Slot)permission_get_user_initiated;
  permission_vtable[6] = (Slot)permission_get_state;
  permission_vtable[7] = (Slot)permission_put_state;

  make_vtable(new_window_vtable, 11);
  new_window_vtable[3] = (Slot)new_window_get_uri;
  new_window_vtable[4] = (Slot)new_window_put_new_window;
  new_window_vtable[6] = (Slot)new_window_put_handled;
  new_window_vtable[7] = (Slot)new_window_get_handled;

  make_vtable(navigation_vtable, 10);
  navigation_vtable[3] = (Slot)navigation_get_uri;
  navigation_vtable[4] = (Slot)navigation_get_flag;
  /* Both flags share one function; slots 6 and 9 are left as stubs. */
  navigation_vtable[5] = (Slot)navigation_get_flag;
  navigation_vtable[7] = (Slot)navigation_get_cancel;
  navigation_vtable[8] = (Slot)navigation_put_cancel;

  /* These four last for the whole run. The objects for requests and events are set up each time
     one is raised. */
  init_object(&environment, environment_vtable, "Environment", &kIidEnvironment);
  init_object(&controller, controller_vtable, "Controller", &kIidController);
  init_object(&webview, webview_vtable, "WebView", &kIidWebView);
  init_object(&settings, settings_vtable, "Settings", &kIidSettings);
}

static BOOL CALLBACK find_host_window(HWND window, LPARAM found) {
  wchar_t name[64] = L"";
  GetClassNameW(window, name, 64);
  if (wcscmp(name, L"Mivo.MainWindow") != 0) return TRUE;
  *(HWND*)found = window;
  /* FALSE ends the enumeration at the first match. */
  return FALSE;
}

static void record_option(HostObject* options, int slot, const char* key) {
  LPWSTR value = NULL;
  if (FAILED(((GetStringSlot)options->vtable[slot])(options, &value))) {
    record(key, "(failed)");
    return;
  }
  record_wide(key, value);
  /* The string was allocated by the host's getter and belongs to the caller. */
  CoTaskMemFree(value);
}

/* The entry point of the engine. It only records and prepares: the environment is handed over by a
   posted step, after this call has returned to the host. */
__declspec(dllexport) HRESULT STDMETHODCALLTYPE CreateWebViewEnvironmentWithOptionsInternal(
    BOOL checkRunningInstance, int runtimeType, LPCWSTR userDataFolder, HostObject* options, HostObject* completed) {
  (void)checkRunningInstance;
  wchar_t path[MAX_PATH];
  if (GetEnvironmentVariableW(L"MIVO_DOUBLE_RECORD", path, MAX_PATH)) {
    utf8_of(path, record_path, sizeof record_path);
    /* Opened before anything else happens, because facts recorded earlier would be dropped. Binary
       mode keeps each line end a single \n. */
    record_file = _wfopen(path, L"wb");
  }
  GetEnvironmentVariableW(L"MIVO_DOUBLE_FAIL", failing_step, 32);
  GetEnvironmentVariableW(L"MIVO_DOUBLE_SCENARIO", scenario, 64);
  GetEnvironmentVariableW(L"MIVO_DOUBLE_WEBVIEW", webview_kind, 32);
  owner_thread = GetCurrentThreadId();
  /* Has to come before the host gets the environment, whose vtable is still empty until this has
     run. */
  build_vtables();
  watch_shell_execute();

  HMODULE self = NULL;
  /* Finds the module by the address of one of its own variables, whatever name it was loaded
     under. The flag leaves the module's count alone, so nothing has to be released. */
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     (LPCWSTR)&record_file, &self);
  double_module = self;
  wchar_t engine[MAX_PATH];
  GetModuleFileNameW(self, engine, MAX_PATH);
  record_wide("engine", engine);
  record("runtime_type", "%d", runtimeType);
  record_wide("data_folder", userDataFolder);

  HostObject* found = NULL;
  if (options && SUCCEEDED(((QueryInterfaceSlot)options->vtable[0])(options, &kIidEnvironmentOptions, (void**)&found))) {
    /* Getters and setters alternate in the options interface, so the two strings read here are at
       slots 3 and 7. */
    record_option(found, 3, "browser_arguments");
    record_option(found, 7, "target_version");
    host_release(found);
  } else {
    record("browser_arguments", "(no options)");
  }

  WNDCLASSW mailbox_class = {0};
  mailbox_class.lpfnWndProc = mailbox_procedure;
  mailbox_class.hInstance = self;
  mailbox_class.lpszClassName = L"MivoRuntimeDouble";
  RegisterClassW(&mailbox_class);
  /* A message-only window: it is never shown, and it belongs to this thread, so posted steps wait
     in the same queue as the host's messages. */
  mailbox = CreateWindowExW(0, L"MivoRuntimeDouble", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, self, NULL);

  check_host_interface(completed, &kIidEnvironmentCompleted, "CreateCoreWebView2EnvironmentCompletedHandler");
  host_add_ref(completed);
  environment_completed = completed;
  /* The user closes the window before the environment is ready: its answer comes after. */
  if (scenario_is(L"close_before_environment")) {
    HWND window = NULL;
    EnumThreadWindows(GetCurrentThreadId(), find_host_window, (LPARAM)&window);
    /* Posted ahead of the environment step, so the host handles the close first and gets its
       environment afterwards. */
    PostMessageW(window, WM_CLOSE, 0, 0);
  }
  PostMessageW(mailbox, STEP_ENVIRONMENT, 0, 0);
  return S_OK;
}
