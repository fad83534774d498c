// The readers' mutation harness: every reader of a stored file gets generated inputs (each valid
// file cut at every length, flipped bits, huge and negative counts, records without their
// terminator, odd sizes, empty files, files of only 0xFF, random bytes) in a buffer that ends at
// a page with no access, so that reading one byte past the input faults at once. After each
// input the reader's result is checked against its rules (counts within capacity, names and
// texts terminated within their fields, levels within range).
//
//   reliability_fuzz [--inputs N] [--seed S] [--reader NAME] [--out FOLDER] [--prove-guard]
//
// Prints one line per reader: inputs tried, seed, faults. A broken rule counts as a fault; an
// access violation stops the run at once, saves the input that caused it in FOLDER and exits 3.
// --prove-guard reads one byte past a placed input and must end that way.
#include <windows.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "fuzz_readers.h"
#include "guard_buffer.h"
#include "mutate.h"

namespace {

// What the exception handler needs to report the input that faulted.
struct Current {
    const char* reader = "";
    uint64_t index = 0;
    uint64_t seed = 0;
    const std::vector<uint8_t>* input = nullptr;
    wchar_t outFolder[MAX_PATH] = L".";
};
Current g_current;

bool IsFault(DWORD code)
{
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    case EXCEPTION_STACK_OVERFLOW:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION:
    case EXCEPTION_IN_PAGE_ERROR:
        return true;
    default:
        return false;
    }
}

LONG CALLBACK OnException(EXCEPTION_POINTERS* info)
{
    const DWORD code = info->ExceptionRecord->ExceptionCode;
    if (!IsFault(code)) return EXCEPTION_CONTINUE_SEARCH;
    wchar_t path[MAX_PATH * 2];
    _snwprintf(path, MAX_PATH * 2 - 1, L"%ls\\fault-%hs-%" PRIu64 L".bin", g_current.outFolder, g_current.reader,
               g_current.index);
    path[MAX_PATH * 2 - 1] = 0;
    if (g_current.input) {
        HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            WriteFile(file, g_current.input->data(), static_cast<DWORD>(g_current.input->size()), &written, nullptr);
            CloseHandle(file);
        }
    }
    ULONG_PTR address = info->ExceptionRecord->NumberParameters >= 2 ? info->ExceptionRecord->ExceptionInformation[1] : 0;
    printf("%-14s fault at input %" PRIu64 " (seed %" PRIu64 ", %zu bytes): exception 0x%08lx at address %p; input kept in %ls\n",
           g_current.reader, g_current.index, g_current.seed, g_current.input ? g_current.input->size() : 0,
           static_cast<unsigned long>(code), reinterpret_cast<void*>(address), path);
    fflush(stdout);
    TerminateProcess(GetCurrentProcess(), 3);
    return EXCEPTION_CONTINUE_SEARCH;
}

struct Options {
    uint64_t inputs = 1500;
    uint64_t seed = 20261217;
    std::wstring reader;
    bool proveGuard = false;
};

bool ParseOptions(int argc, wchar_t** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == L"--inputs" && hasValue) {
            options.inputs = wcstoull(argv[++i], nullptr, 10);
        } else if (arg == L"--seed" && hasValue) {
            options.seed = wcstoull(argv[++i], nullptr, 0);
        } else if (arg == L"--reader" && hasValue) {
            options.reader = argv[++i];
        } else if (arg == L"--out" && hasValue) {
            wcsncpy(g_current.outFolder, argv[++i], MAX_PATH - 1);
        } else if (arg == L"--prove-guard") {
            options.proveGuard = true;
        } else {
            fprintf(stderr, "usage: reliability_fuzz [--inputs N] [--seed S] [--reader NAME] [--out FOLDER] [--prove-guard]\n");
            return false;
        }
    }
    return true;
}

// Runs one reader over its inputs; returns the broken rules (faults that did not stop the run).
uint64_t RunReader(const FuzzReader& reader, const Options& options, GuardBuffer& guard)
{
    Mutator mutator(reader, options.seed);
    std::vector<uint8_t> input;
    uint64_t broken = 0;
    g_current.reader = reader.name;
    g_current.seed = options.seed;
    g_current.input = &input;
    for (uint64_t i = 0; i < options.inputs; ++i) {
        g_current.index = i;
        mutator.Make(i, input);
        if (input.size() > reader.maxBytes) input.resize(reader.maxBytes);
        // A reader of whole wide characters sees the even part; the odd byte is dropped as the
        // file loader drops it, and the characters still end at the guard page.
        const size_t size = reader.unitBytes == 2 ? input.size() & ~size_t{1} : input.size();
        const unsigned char* data = guard.Place(input.data(), size);
        const char* rule = reader.run(data, size);
        if (rule) {
            if (broken < 5)
                printf("%-14s input %" PRIu64 " (%zu bytes) breaks a rule: %s\n", reader.name, i, size, rule);
            ++broken;
        }
    }
    g_current.input = nullptr;
    return broken;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options)) return 2;
    AddVectoredExceptionHandler(1, OnException);

    size_t capacity = 0;
    for (const FuzzReader& reader : FuzzReaders()) capacity = reader.maxBytes > capacity ? reader.maxBytes : capacity;
    GuardBuffer guard(capacity);
    if (!guard.Valid()) {
        printf("no guarded buffer of %zu bytes\n", capacity);
        return 2;
    }

    if (options.proveGuard) {
        // The harness's own check: a reader that reads one byte too many must be caught.
        std::vector<uint8_t> input(16, 0x41);
        g_current.reader = "over-read";
        g_current.input = &input;
        const volatile unsigned char* data = guard.Place(input.data(), input.size());
        unsigned sum = 0;
        for (size_t i = 0; i <= input.size(); ++i) sum += data[i];
        printf("over-read of one byte was not caught (sum %u)\n", sum);
        return 1;
    }

    uint64_t totalFaults = 0;
    bool any = false;
    for (const FuzzReader& reader : FuzzReaders()) {
        if (!options.reader.empty() && std::wstring(options.reader) != reader.wideName) continue;
        any = true;
        const DWORD start = GetTickCount();
        const uint64_t faults = RunReader(reader, options, guard);
        printf("%-14s inputs %-8" PRIu64 " seed %-10" PRIu64 " faults %" PRIu64 "   (%lu ms)\n", reader.name,
               options.inputs, options.seed, faults, static_cast<unsigned long>(GetTickCount() - start));
        fflush(stdout);
        totalFaults += faults;
    }
    if (!any) {
        printf("no reader of that name\n");
        return 2;
    }
    return totalFaults == 0 ? 0 : 1;
}
