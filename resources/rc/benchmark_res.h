// Resource ids of the benchmark.
#pragma once
#define IDR_BENCH_BAR 102
#define IDS_BENCH_OK  103
#define IDM_BENCH_EXIT 40000
