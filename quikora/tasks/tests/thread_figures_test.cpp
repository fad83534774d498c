// CPU figures from two thread samples, on plain samples: the change of a program's thread times
// over the wall time between the samples, whatever started, ended or changed hands in between;
// and when the sampler moves its baseline on.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <vector>

#include "task_table.h"
#include "task_test_support.h"

namespace {

constexpr int64_t kMs = 10000;  // 100 ns units in a millisecond
constexpr int64_t kBefore = 1000000 * kMs;  // system time of the first sample

// A sample at tick (ms) and system time takenAt, with the threads given.
std::unique_ptr<CpuSample> Sample(DWORD tick, int64_t takenAt, std::initializer_list<ThreadTime> threads)
{
    auto s = std::make_unique<CpuSample>();
    s->tick = tick;
    s->takenAt = takenAt;
    for (const ThreadTime& t : threads) s->threads.push_back(t);
    return s;
}

}  // namespace

TEST(CpuFigures, ChangeOfThreadTimesOverTheIntervalWhateverHappenedBetween)
{
    const int64_t old = kBefore - 5000 * kMs;      // created long before the first sample
    const int64_t since = kBefore + 200 * kMs;     // created between the samples
    // Threads: id, process, created, used. The second sample comes 1000 ms after the first.
    const auto before = Sample(5000, kBefore, {
        {11, 1, old, 100 * kMs},   // busy program
        {21, 2, old, 50 * kMs},    // idle program
        {31, 3, old, 400 * kMs},   // a program that ends
        {51, 5, old, 9000 * kMs},  // a program whose id is reused by another later
        {52, 5, old, 10 * kMs},
        {61, 6, old, 30 * kMs},    // a program with a thread that ends
        {62, 6, old, 70 * kMs},
        {71, 7, old, 500 * kMs},   // a counter that runs back (cannot happen; must not go negative)
        {81, 8, old, 0},           // two busy threads: more than one processor's worth
        {82, 8, old, 0},
    });
    const auto after = Sample(6000, kBefore + 1000 * kMs, {
        {11, 1, old, 900 * kMs},
        {21, 2, old, 52 * kMs},
        {41, 4, since, 300 * kMs},   // a program started between the samples
        {51, 5, since, 120 * kMs},   // a new program under the same process id and the same thread id
        {53, 5, since, 30 * kMs},
        {61, 6, old, 90 * kMs},
        {12, 1, since, 50 * kMs},    // a thread the busy program started in between
        {13, 1, old, 7000 * kMs},    // a thread missing from the first sample: its share is unknown
        {71, 7, old, 100 * kMs},
        {81, 8, old, 900 * kMs},
        {82, 8, old, 900 * kMs},
    });
    struct Case {
        const char* label;
        DWORD process;
        int64_t wantMs;
    } cases[] = {
        {"busy: 800 ms and a new thread's 50 ms", 1, 850},
        {"idle: 2 ms", 2, 2},
        {"ended", 3, 0},
        {"started between", 4, 300},
        {"id reused by another program: only the new threads' time", 5, 150},
        {"a thread ended: the other's change", 6, 60},
        {"counter ran back", 7, 0},
        {"two busy threads: two processors' worth", 8, 1800},
        {"never listed", 9, 0},
    };
    std::vector<ProcessCpuTime> times;
    CpuTimesBetween(*before, *after, times);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        int64_t used = 0;
        for (const ProcessCpuTime& t : times)
            if (t.processId == c.process) used = t.used;
        EXPECT_EQ(used, c.wantMs * kMs);
    }
    // On two processors all of these together used 3162 of the 2000 ms the processors had (the
    // thread times are rounded to the platform's clock steps): the figures are shares of 3162.
    EXPECT_DOUBLE_EQ(CpuFigureBetween(*before, *after, 8, 2), 1800.0 * 100.0 / 3162.0);
}

TEST(CpuFigures, SharesOfAllProcessorsNeverAddUpPast100)
{
    struct Case {
        const char* label;
        std::vector<int64_t> usedMs;  // each program's time in the interval
        DWORD elapsedMs;
        int processors;
        std::vector<double> want;
    } cases[] = {
        {"one processor, half busy", {500, 0}, 1000, 1, {50.0, 0.0}},
        {"one thread spinning on eight processors", {920}, 1000, 8, {11.5}},
        {"spinners of 1, 2 and 4 threads on eight processors", {920, 1850, 3710}, 1000, 8, {11.5, 23.125, 46.375}},
        {"the same on one processor: shares of what they used", {920, 1850, 3710}, 1000, 1,
         {920 * 100.0 / 6480, 1850 * 100.0 / 6480, 3710 * 100.0 / 6480}},
        {"thread times a clock step ahead of the tick counter", {1016}, 1000, 1, {100.0}},
        {"no interval", {500}, 0, 1, {0.0}},
        {"no processor count: one", {500}, 1000, 0, {50.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        int64_t all = 0;
        for (int64_t ms : c.usedMs) all += ms * kMs;
        double sum = 0;
        for (size_t i = 0; i < c.usedMs.size(); ++i) {
            const double got = CpuShare(c.usedMs[i] * kMs, all, c.elapsedMs, c.processors);
            EXPECT_DOUBLE_EQ(got, c.want[i]) << "program " << i;
            sum += got;
        }
        EXPECT_LE(sum, 100.0 + 1e-9);
    }
}

TEST(CpuFigures, ZeroOrTinyIntervalStaysWithin0To100)
{
    // One thread gains 16 ms (one clock step of the desktop platform), another nothing.
    struct Case {
        const char* label;
        DWORD tickBefore, tickAfter;
        double want;
    } cases[] = {
        {"same tick", 5000, 5000, 0.0},
        {"1 ms", 5000, 5001, 100.0},
        {"1000 ms across the tick counter's wrap", 0xFFFFFE0Cu, 1000 - 500, 1.6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto before = Sample(c.tickBefore, kBefore, {{11, 1, 0, 100 * kMs}, {21, 2, 0, 0}});
        const auto after = Sample(c.tickAfter, kBefore + kMs, {{11, 1, 0, 116 * kMs}, {21, 2, 0, 0}});
        EXPECT_DOUBLE_EQ(CpuFigureBetween(*before, *after, 1, 1), c.want);
        EXPECT_DOUBLE_EQ(CpuFigureBetween(*before, *after, 2, 1), 0.0);
    }
}

TEST(CpuFigures, SamplerMeasuresOverAtLeastTheShortestInterval)
{
    // One busy thread using half of the wall time; the figure is 50 whenever there is one.
    auto sampler = std::make_unique<CpuSampler>();
    auto add = [&](DWORD tick) {
        const auto s = Sample(tick, kBefore + tick * kMs, {{11, 1, 0, tick * kMs / 2}});
        AddCpuSample(*sampler, *s);
    };
    struct Step {
        const char* label;
        DWORD tick;
        double want;
        DWORD baseline;  // the baseline's tick afterwards (when there is one)
    } steps[] = {
        {"the first sample: no figure", 1000, 0.0, 0},
        {"50 ms later: still none, the first stays the start", 1050, 0.0, 0},
        {"150 ms after the first: a figure", 1150, 50.0, 1000},
        {"soon after: the baseline stays", 1160, 50.0, 1000},
        {"a sound interval after the latest: it becomes the baseline", 1400, 50.0, 1160},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.label);
        add(s.tick);
        EXPECT_DOUBLE_EQ(CpuFigure(*sampler, 1), s.want);
        if (s.baseline) {
            ASSERT_TRUE(sampler->hasBaseline);
            EXPECT_EQ(sampler->baseline.tick, s.baseline);
            EXPECT_GE(sampler->latest.tick - sampler->baseline.tick, kMinCpuIntervalMs);
        }
    }
}

// A sample read on the figure thread belongs to the rows it was asked for: it fits while the
// running rows are the same processes in the same order and no other sample came in between;
// whatever else the owner changed on the page meanwhile does not matter.
TEST(CpuFigures, SampleFitsOnlyTheRowsItWasReadFor)
{
    struct Case {
        const char* label;
        void (*change)(TaskTable&, CpuSampler&);
        bool fits;
    } cases[] = {
        {"nothing changed", [](TaskTable&, CpuSampler&) {}, true},
        {"a program added by hand (not running)",
         [](TaskTable& t, CpuSampler&) { AddRow(t, L"added.exe", 0, false, true, true); }, true},
        {"a level stepped and a program saved",
         [](TaskTable& t, CpuSampler&) {
             t.rows[0].priority = 1;
             t.rows[0].inDatabase = 1;
         },
         true},
        {"the list read again: a new program",
         [](TaskTable& t, CpuSampler&) { AddRow(t, L"new.exe", 40, true, true, true); }, false},
        {"the list read again: a program gone",
         [](TaskTable& t, CpuSampler&) {
             t.rows[1] = t.rows[3];
             t.rowCount = 3;
         },
         false},
        {"the same programs in another order", [](TaskTable& t, CpuSampler&) { std::swap(t.rows[0], t.rows[3]); },
         false},
        {"a program now listed as not running", [](TaskTable& t, CpuSampler&) { t.rows[1].running = 0; }, false},
        {"another sample added meanwhile (the list read again, same programs)",
         [](TaskTable&, CpuSampler& s) { AddCpuSample(s, *Sample(9000, kBefore, {})); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto table = NewTable();
        AddRow(*table, L"a.exe", 10, true, true, true);
        AddRow(*table, L"b.exe", 20, true, true, true);
        AddRow(*table, L"saved.exe", 0, false, true, true, 2, true);
        AddRow(*table, L"d.exe", 30, true, true, true);
        auto sampler = std::make_unique<CpuSampler>();
        AddCpuSample(*sampler, *Sample(5000, kBefore, {}));
        auto request = std::make_unique<SampleRequest>();
        MakeSampleRequest(*table, *sampler, *request);
        ASSERT_EQ(request->count, 3) << "the running rows' processes";
        EXPECT_EQ(request->processIds[0], 10u);
        EXPECT_EQ(request->processIds[2], 30u);
        c.change(*table, *sampler);
        EXPECT_EQ(SampleFitsRows(*request, *table, *sampler), c.fits);
    }
}

// The figures a sample gives the rows are those of the processes' threads, whatever row a process
// is on; lines that do not run show 0, and a running program missing from the sample shows 0.
TEST(CpuFigures, AppliedSampleGivesEachRowItsProcessFigure)
{
    auto table = NewTable();
    AddRow(*table, L"busy.exe", 10, true, true, true).cpuUsage = 7;
    AddRow(*table, L"saved.exe", 0, false, true, true, 2, true).cpuUsage = 42;
    AddRow(*table, L"gone.exe", 20, true, true, true).cpuUsage = 9;
    AddRow(*table, L"light.exe", 30, true, true, true);
    auto sampler = std::make_unique<CpuSampler>();
    ApplyCpuSample(*table, *sampler, *Sample(1000, kBefore, {{11, 10, 0, 100 * kMs}, {31, 30, 0, 0}}));
    EXPECT_EQ(table->rows[0].cpuUsage, 0.0) << "no figure from one sample";
    ApplyCpuSample(*table, *sampler,
                   *Sample(2000, kBefore + 1000 * kMs, {{11, 10, 0, 600 * kMs}, {31, 30, 0, 100 * kMs}}));
    EXPECT_EQ(sampler->samples, 2u);
    EXPECT_DOUBLE_EQ(table->rows[0].cpuUsage, 50.0);
    EXPECT_EQ(table->rows[1].cpuUsage, 0.0) << "a line that does not run";
    EXPECT_EQ(table->rows[2].cpuUsage, 0.0) << "a program whose threads were not read";
    EXPECT_DOUBLE_EQ(table->rows[3].cpuUsage, 10.0);
    EXPECT_EQ(table->rows[1].priority, 2) << "levels are left alone";
}
