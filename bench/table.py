"""Prints the benchmark table from Google Benchmark JSON files: each figure,
its baseline from the same run, and the ratio figure / baseline."""
import glob
import json
import os
import sys

# (figure, measured benchmark, baseline benchmark, counter, unit, scale)
# counter "real_time" is the time per iteration in the benchmark's own unit.
ROWS = [
    ("1 Pull application, 100k changes", "PullApplication_DatabaseSyncStore", "PullApplication_BareUpsert",
     "rows_per_s", "rows/s", 1),
    ("  pages fetched during a write, in one write", "PullApplication_DatabaseSyncStorePagesPerWrite",
     "PullApplication_BareUpsert", "rows_per_s", "rows/s", 1),
    ("  mixed pages, 20k changes", "PullApplication_MixedDatabaseSyncStore", "PullApplication_MixedBareFloor",
     "rows_per_s", "rows/s", 1),
    ("2 Local writes vs same-work floor", "LocalWrites_InvoiceRepository", "LocalWrites_SameWorkFloor",
     "writes_per_s", "writes/s", 1),
    ("  (vs bare line-row inserts)", "LocalWrites_InvoiceRepository", "LocalWrites_BareInsert",
     "writes_per_s", "writes/s", 1),
    ("  (FULL sync vs NORMAL, the cost of power-cut safety)", "LocalWrites_InvoiceRepository",
     "LocalWrites_InvoiceRepositoryNormalSync", "writes_per_s", "writes/s", 1),
] + [
    row
    for n in (1000, 10000, 100000)
    for row in (
        (f"3 Live list after a one-row edit, {n // 1000}k", f"LiveQuery_WriteToRedeliveredList/{n}",
         f"LiveQuery_BareWriteThenReadRow/{n}", "real_time", "ms", 1),
        ("  (vs write + whole list query)", f"LiveQuery_WriteToRedeliveredList/{n}",
         f"LiveQuery_BareWriteThenListQuery/{n}", "real_time", "ms", 1),
        ("  (vs the bare query, warm cache)", f"LiveQuery_WriteToRedeliveredList/{n}",
         f"LiveQuery_BareListQuery/{n}", "real_time", "ms", 1),
        ("  (list fetch on a plain read)", f"LiveQuery_FetchInvoiceList/{n}", f"LiveQuery_BareListQuery/{n}",
         "real_time", "ms", 1),
    )
] + [
    ("4 Full sync pass, 50k entities", "FullSync_EnginePassFromEmpty", "FullSync_FetchPagesOnly",
     "real_time", "ms", 1),
    ("  peak resident memory", "FullSync_EnginePassFromEmpty", "FullSync_FetchPagesOnly",
     "peak_rss_MiB", "MiB", 1),
    ("  growth during the pass", "FullSync_EnginePassFromEmpty", "FullSync_FetchPagesOnly",
     "rss_growth_MiB", "MiB", 1),
] + [
    row
    for n in (50000, 150000)
    for row in (
        (f"4 First sync, realistic {n // 1000}k (median)", f"FullSync_RealisticEnginePass/{n}",
         f"FullSync_RealisticFetchPages/{n}", "real_time", "ms", 1),
        ("  peak resident memory", f"FullSync_RealisticEnginePass/{n}", f"FullSync_RealisticFetchPages/{n}",
         "peak_rss_MiB", "MiB", 1),
    )
] + [
    (f"5 Layout + PDF, {n} lines, per page", f"LayoutPdf_LayoutAndDraw/{n}", f"LayoutPdf_CairoFloor/{n}",
     "s_per_page", "ms/page", 1000)
    for n in (100, 1000, 5000)
] + [
    (f"  a run of {n} characters without a space", f"LayoutPdf_LongRun/{n}", f"LayoutPdf_LongRunAsWords/{n}",
     "real_time", "ms", 1)
    for n in (4000, 16000, 64000)
] + [
    (f"  first document, {n} lines, fresh process", f"LayoutPdf_FirstDocument/{n}",
     f"LayoutPdf_FirstDocumentCairoFloor/{n}", "real_time", "ms", 1)
    for n in (10, 100)
]

# The program started from outside, a new process each run (bench/startup.py).
ROWS += [
    ("0 Start to painted window, signed in", "Startup_SignedIn", "Startup_BareWindow", "real_time", "ms", 1),
    ("  signed out", "Startup_SignedOut", "Startup_BareWindow", "real_time", "ms", 1),
    ("  settled (last repaint), signed in", "Startup_SignedIn", "Startup_BareWindow", "settled_ms", "ms", 1),
    ("  repaints after the first, signed in", "Startup_SignedIn", "Startup_BareWindow", "repaints", "", 1),
    ("  idle resident memory, signed in", "Startup_SignedIn", "Startup_BareWindow", "idle_rss_MiB", "MiB", 1),
    ("  idle private memory, signed in", "Startup_SignedIn", "Startup_BareWindow", "idle_private_MiB", "MiB", 1),
    ("  idle private dirty, signed in", "Startup_SignedIn", "Startup_BareWindow", "idle_dirty_MiB", "MiB", 1),
    ("  idle PSS, signed in", "Startup_SignedIn", "Startup_BareWindow", "idle_pss_MiB", "MiB", 1),
    ("  idle resident memory, signed out", "Startup_SignedOut", "Startup_BareWindow", "idle_rss_MiB", "MiB", 1),
    ("  idle private memory, signed out", "Startup_SignedOut", "Startup_BareWindow", "idle_private_MiB", "MiB", 1),
    ("  resident after every area", "Startup_WalkSignedIn", "Startup_WalkBareWindow", "walk_rss_MiB",
     "MiB", 1),
    ("  private after every area", "Startup_WalkSignedIn", "Startup_WalkBareWindow", "walk_private_MiB",
     "MiB", 1),
    ("  private dirty after every area", "Startup_WalkSignedIn", "Startup_WalkBareWindow",
     "walk_dirty_MiB", "MiB", 1),
    ("  PSS after every area", "Startup_WalkSignedIn", "Startup_WalkBareWindow", "walk_pss_MiB", "MiB", 1),
    ("  growth per further round", "Startup_WalkSignedIn", "Startup_WalkBareWindow", "walk_growth_MiB", "MiB", 1),
    ("  private growth per further round", "Startup_WalkSignedIn", "Startup_WalkBareWindow",
     "walk_private_growth_MiB", "MiB", 1),
    ("  Contacten peak, first visit", "Startup_WalkSignedIn", "Startup_WalkBareWindow",
     "contacten_first_over_MiB", "MiB", 1),
    ("  Contacten peak, further visits", "Startup_WalkSignedIn", "Startup_WalkBareWindow",
     "contacten_over_MiB", "MiB", 1),
    ("0 (other build) signed in", "Startup_SignedIn_Other", "Startup_BareWindow", "real_time", "ms", 1),
    ("  (other build) signed out", "Startup_SignedOut_Other", "Startup_BareWindow", "real_time", "ms", 1),
    ("  (other build) settled, signed in", "Startup_SignedIn_Other", "Startup_BareWindow", "settled_ms", "ms", 1),
    ("  (other build) repaints, signed in", "Startup_SignedIn_Other", "Startup_BareWindow", "repaints", "", 1),
    ("  (other build) idle, signed in", "Startup_SignedIn_Other", "Startup_BareWindow", "idle_rss_MiB",
     "MiB", 1),
    ("  (other build) idle private, signed in", "Startup_SignedIn_Other", "Startup_BareWindow", "idle_private_MiB",
     "MiB", 1),
    ("  (other build) after every area", "Startup_WalkSignedIn_Other", "Startup_WalkBareWindow",
     "walk_rss_MiB", "MiB", 1),
    ("  (other build) growth per round", "Startup_WalkSignedIn_Other", "Startup_WalkBareWindow",
     "walk_growth_MiB", "MiB", 1),
    ("  (other build) Contacten, first visit", "Startup_WalkSignedIn_Other", "Startup_WalkBareWindow",
     "contacten_first_over_MiB", "MiB", 1),
]

# The client as a person starts it (bench/ClientStartupBench.cpp).
ROWS += [
    ("6 Start-up to painted main window, 50k entities", "ClientStartup_FirstPaintedMainWindow",
     "ClientStartup_BareMainWindow", "real_time", "ms", 1),
    ("  peak resident memory after the walk", "ClientStartup_WalkPeakMemory", "ClientStartup_BareWindowMemory",
     "peak_rss_MiB", "MiB", 1),
]

# The invoice screens' response (bench/ScreenResponseBench.cpp).
ROWS += [
    row
    for n in (10000, 100000)
    for row in (
        (f"7 Invoice list {n // 1000}k, delivery to paint", f"ScreenResponse_InvoiceListDeliveryToPaint/{n}",
         f"ScreenResponse_BareListDeliveryToPaint/{n}", "real_time", "ms", 1),
        (f"  one-row edit to the list painted, {n // 1000}k", f"ScreenResponse_InvoiceListEditToPaint/{n}",
         f"ScreenResponse_BareListEditToPaint/{n}", "real_time", "ms", 1),
    )
] + [
    ("  worst frame scrolling top to bottom, 10k", "ScreenResponse_InvoiceListScroll", "ScreenResponse_BareListScroll",
     "worst_frame_ms", "ms", 1),
    ("  mean frame scrolling top to bottom", "ScreenResponse_InvoiceListScroll", "ScreenResponse_BareListScroll",
     "mean_frame_ms", "ms", 1),
    ("  bank list 3,000, worst frame", "ScreenResponse_BankListScroll", "ScreenResponse_BareListScroll",
     "worst_frame_ms", "ms", 1),
    ("  bank list 3,000, mean frame", "ScreenResponse_BankListScroll", "ScreenResponse_BareListScroll",
     "mean_frame_ms", "ms", 1),
] + [
    (f"8 Line typing, {n} lines, to glyph (worst)", f"ScreenResponse_TypeInLine/{n}",
     "ScreenResponse_BareLineEditGlyph", "glyph_worst_ms", "ms", 1)
    for n in (20, 200)
] + [
    (f"8 Line typing, {n} lines, to repaint", f"ScreenResponse_TypeInLine/{n}",
     f"ScreenResponse_LayoutAndDrawPage/{n}", "real_time", "ms", 1)
    for n in (20, 200)
] + [
    (f"  no layout debounce, {n} lines", f"ScreenResponse_TypeInLineNoDebounce/{n}",
     f"ScreenResponse_LayoutAndDrawPage/{n}", "real_time", "ms", 1)
    for n in (20, 200)
] + [
    (f"9 Open window, {n} lines, to 1st page", f"ScreenResponse_OpenInvoiceWindow/{n}",
     f"ScreenResponse_LayoutAndDrawPage/{n}", "real_time", "ms", 1)
    for n in (20, 200)
] + [
    (f"  no layout debounce, {n} lines", f"ScreenResponse_OpenInvoiceWindowNoDebounce/{n}",
     f"ScreenResponse_LayoutAndDrawPage/{n}", "real_time", "ms", 1)
    for n in (20, 200)
]

# A sync pass over 80,000 rows with the server in the process (bench/SyncPassBench.cpp).
ROWS += [
    ("10 Sync pass with nothing to do, 80k rows", "SyncPass_NothingToDo", "SyncPass_NothingToDoFloor",
     "real_time", "ms", 1),
    ("  push of 255 line updates", "SyncPass_Push255LineUpdates", "SyncPass_Push255LineUpdatesFloor",
     "real_time", "ms", 1),
]


def base_name(name):
    name = name.split("/iterations:")[0].split("/min_time:")[0].split("/repeats:")[0]
    return name.replace("/real_time", "").replace("/manual_time", "")


# The main thread during a first pull with the lists open (bench/ListsDuringPullBench.cpp;
# with an accessibility client on the bus: bench/lists-during-pull-a11y).
ROWS += [
    (f"10 Longest main-thread run, first pull {n // 1000}k", f"ListsDuringPull_CustomerListOpen/{n}",
     "ListsDuringPull_NoListOpen/150000", "longest_run_ms", "ms", 1)
    for n in (50000, 150000)
]


def load(folder):
    """Each benchmark's figures: the median over repetitions when the run had
    several (bench/run with BENCH_REPETITIONS), else its one run."""
    found, medians = {}, {}
    for path in sorted(glob.glob(os.path.join(folder, "*.json"))):
        with open(path) as f:
            for bench in json.load(f).get("benchmarks", []):
                run_type = bench.get("run_type", "iteration")
                if run_type == "aggregate":
                    if bench.get("aggregate_name") == "median":
                        medians[base_name(bench.get("run_name", bench["name"]))] = bench
                    continue
                found[base_name(bench.get("run_name", bench["name"]))] = bench
    found.update(medians)
    return found


def main():
    found = load(sys.argv[1] if len(sys.argv) > 1 else "build/release/bench-results")
    header = f"{'figure':38} {'measured':>14} {'baseline':>14} {'ratio':>8}  unit"
    print(header)
    print("-" * len(header))
    for title, measured, baseline, counter, unit, scale in ROWS:
        a, b = found.get(measured), found.get(baseline)
        if a is None or b is None:
            continue
        if "error_occurred" in a or "error_occurred" in b:
            print(f"{title:38} {'error: ' + (a.get('error_message') or b.get('error_message', '')):>40}")
            continue
        x, y = a.get(counter), b.get(counter)
        if x is None or y is None:
            continue
        if counter == "real_time":
            unit = a.get("time_unit", unit)
        x, y = x * scale, y * scale
        # A baseline near nothing (the bare window's growth, its repaints)
        # makes no ratio: the figure stands on its own.
        ratio = f"{x / y:8.2f}" if y > 0.5 else "       -"
        print(f"{title:38} {x:14.3f} {y:14.3f} {ratio}  {unit}")


if __name__ == "__main__":
    main()
