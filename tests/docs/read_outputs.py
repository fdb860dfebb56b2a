#!/usr/bin/env python3
"""Runs every example input set and reads what the run wrote with the recipes of
docs/outputs.md (pandas and numpy), checking columns, row counts and the
relations between the tables that the guide states; every line the run prints
must be one that docs/messages.md explains.

    read_outputs.py <tolvek binary> <source tree> [input folder ...]

Without input folders every folder of <source tree>/examples is run. Each run
takes place in a fresh temporary folder; when the protocol allows it, the time
step is made ten (or five) times coarser so that the check stays quick (the
files and their layout do not depend on the step).
"""

import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

try:
    import numpy
    import pandas
except ImportError as e:  # the check must not pass without its readers
    sys.exit(f"read_outputs.py needs numpy and pandas (Debian: python3-pandas): {e}")

COARSEN = (10, 5)

# Per crossbridge model: the 1-based columns of cb_states_file.csv that hold
# bound heads, and the number of free states (columns of detached_states_init.csv).
MODELS = {
    "Huxley": ({2}, 1),
    "Ralm": ({2, 3}, 1),
    "Ombrel": ({2, 3}, 1),
    "Vrel": ({2, 3, 4}, 3),
    "TeskAtpaseFiber": ({2, 3, 4, 5, 6, 7}, 2),
    "Varsk9": ({4, 5, 6, 7, 8, 9}, 3),
    "Varsk9 C7": ({5, 6, 7, 8, 9}, 4),
}
# Per activation: the number of filled columns of ActinSegmentStates_Statistics.csv.
SEGMENT_COLUMNS = {"None": 0, "Fixed": 0, "Lumped2S": 0, "Pontar6S": 9, "FChain": 6}

# The lines that a normal run prints, each with the text under which
# docs/messages.md explains it.
LINES = [
    (r"TStep \d+, Time=\d+\.\d{6}", "TStep <n>, Time=<t>"),
    (r"Novi protocol", "`Novi protocol`"),
    (r"Kraj - poslednji red protokola dostignut", "`Kraj - poslednji red protokola dostignut`"),
    (r"Parameter file \S+ cannot be opened: the default values are used",
     "`Parameter file <file> cannot be opened: the default values are used`"),
    (r"\S+:\d+: (entry|subsection) '.*' is not declared and is skipped", "is not declared and is skipped"),
    (r"<{22}\w+>{24} ", "`<<<<<<<<<<<<<<<<<<<<<<HuxleyMyBPC>>>>>>>>>>>>>>>>>>>>>>>> `"),
    (r"[\w.-]+\.prm", "(the file names) | \"Huxley\""),
    (r"Force Titin: \S+", "`Force Titin: <F>`"),
    (r"See Force: \S+", "`See Force: <F>`"),
    (r"SetInitialPrescribedDisplacement: \S+", "`SetInitialPrescribedDisplacement: <x>`"),
    (r"bind_rescaling_factor = \S+", "`bind_rescaling_factor = <factor>`"),
    (r"MODEL VREL C_ = \S+", "`MODEL VREL C_ = <value>`"),
    (r"k bind scaled: \S+", "`k bind scaled: <value>`"),
    (r"-?\d+(\.\d+)?(e[+-]?\d+)?", "three numbers, one per line"),
    (r"ThreeLinearForce XB Model", "`ThreeLinearForce XB Model`, then eight numbers"),
    (r"(x0|k0|a|b) = \S+", "`x0 = `, `k0 = `, `a = `, `b = `"),
    (r"(a|b|x0|k0)_right = \S+|(a|b|c|d|k0)_left = \S+|x_(start|end) = \S+", "`a_right = ` ... `x_end = `"),
    (r"xi_mutated.dat cannot be opened: the mutated filament keeps xi = \S+ of \S+",
     "`xi_mutated.dat cannot be opened: the mutated filament keeps xi = <value> of kq_old.prm`"),
    (r"TeskAtpaseFiber: \S+ cannot be opened; the table is not written", "the table is not written"),
    (r"Negative Element length", "`Negative Element length`"),
    (r"\w+ uses the first record of \S+ only; the file holds \d+ records", "uses the first record of"),
    (r"No file: WritingDistributionSteps.dat : NO DISTRIBUTIONS TO WRITE",
     "`No file: WritingDistributionSteps.dat : NO DISTRIBUTIONS TO WRITE`"),
    (r"Internal Error!!!! Attach, Sum \S+", "`Internal Error!!!! Attach, Sum <S>`"),
    (r"Internal Error!!!! Actin Binding, Sum \S+", "`Internal Error!!!! Actin Binding, Sum <S>`"),
]

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
    return condition


def listing_value(listing, label):
    m = re.search(r"^\t" + re.escape(label) + r":\s*(\S+)", listing, re.M)
    return m.group(1) if m else None


def prm_value(path, section, key, default):
    """The value of `set key = ...` inside `subsection section` of a parameter file."""
    try:
        lines = open(path).read().split("\n")
    except OSError:
        return default
    stack = []
    for line in lines:
        words = line.split("#")[0].split()
        if not words:
            continue
        if words[0] == "subsection":
            stack.append(" ".join(words[1:]))
        elif words[0] == "end":
            stack = stack[:-1]
        elif words[0] == "set" and stack == [section] and words[1] == key:
            return line.split("=", 1)[1].split("#")[0].strip()
    return default


def read_records(path):
    return [l.split() for l in open(path).read().split("\n") if l.split()]


def coarsen(folder, factor):
    """Makes the time steps of protocol.dat `factor` times coarser when every
    record start, every snapshot time and 0.7 stay on the coarser grid."""
    records = read_records(os.path.join(folder, "protocol.dat"))
    if any(r[3] == "999" for r in records):
        return False
    times = [float(r[0]) for r in records]
    snap = os.path.join(folder, "WritingDistributionSteps.dat")
    if os.path.exists(snap):
        times += [float(w) for w in open(snap).read().split("\n", 1)[1].split()]
    if max(times) >= 0.7:
        times.append(0.7)
    steps = {float(r[1]) for r in records}
    if len(steps) != 1:
        return False
    dt = steps.pop() * factor
    if any(abs(t / dt - round(t / dt)) > 1e-6 for t in times):
        return False
    with open(os.path.join(folder, "protocol.dat"), "w") as out:
        for r in records:
            out.write(" ".join([r[0], repr(dt)] + r[2:]) + "\n")
    return True


def run(folder):
    with open(os.path.join(folder, "stdout.txt"), "w") as out:
        return subprocess.run([binary], cwd=folder, stdout=out, stderr=subprocess.STDOUT).returncode


def documented_names():
    """The file names that docs/outputs.md gives, as patterns."""
    text = open(os.path.join(source, "docs", "outputs.md")).read()
    names = set(re.findall(r"`([A-Za-z0-9_<>*.]+\.(?:csv|dat|lst))`", text))
    return [re.compile("^" + re.escape(n).replace(re.escape("<t>"), ".+").replace(r"\*", ".*") + "$")
            for n in names]


def check_example(name, example):
    folder = tempfile.mkdtemp(prefix="tolvek-docs-")
    try:
        inputs = set(os.listdir(example))
        # A coarser step may not suit the input set: then a finer one, and last
        # the run as shipped.
        for factor in COARSEN + (1,):
            for f in os.listdir(folder):
                os.remove(os.path.join(folder, f))
            for f in inputs:
                shutil.copy(os.path.join(example, f), folder)
            if (factor == 1 or coarsen(folder, factor)) and run(folder) == 0:
                break
        else:
            check(False, f"{name}: the run failed")
        read_run(name, folder, inputs)
    finally:
        shutil.rmtree(folder)


def read_messages(name, folder):
    messages = open(os.path.join(source, "docs", "messages.md")).read()
    for pattern, text in LINES:
        check(text in messages, f"docs/messages.md does not explain the lines {pattern}")
    for line in set(open(os.path.join(folder, "stdout.txt")).read().split("\n")) - {""}:
        check(any(re.fullmatch(pattern, line) for pattern, _ in LINES),
              f"{name}: the line '{line}' is not one that docs/messages.md explains")


def read_run(name, folder, inputs):
    p = lambda f: os.path.join(folder, f)
    read_messages(name, folder)
    written = sorted(set(os.listdir(folder)) - inputs - {"stdout.txt"})
    patterns = documented_names()
    for f in written:
        check(any(r.match(f) for r in patterns), f"{name}: {f} is written but not in docs/outputs.md")

    listing = open(p("TolvekOutput.lst")).read()
    model = listing_value(listing, "Model")
    if model == "Varsk9":
        slow = listing_value(listing, "ModelSlow_fileName")
        if prm_value(p(slow), "varsk", "model", "C7") == "C7":
            model = "Varsk9 C7"
    activation = listing_value(listing, "activation")
    filaments = int(listing_value(listing, "filaments number"))
    if int(listing_value(listing, "full_sarcomere")) != 0:
        filaments *= 2 * int(listing_value(listing, "full_sarcomere"))
    protein_c = listing_value(listing, "proteinC_enabled") not in (None, "0")
    bound_columns, free_states = MODELS[model]

    # result.csv
    r = pandas.read_csv(p("result.csv"), index_col=False)
    check(list(r.columns) == ["Time", "Force", "Displacement_last_myosin_node",
                              "Displacement_last_actin_node", "CB_per_filament",
                              "CB_ProteinC_per_filement"], f"{name}: result.csv columns")
    steps = len(r)
    check(steps > 0 and (r.Time.diff().dropna() > 0).all(), f"{name}: result.csv times increase")
    check(r.iloc[:, :5].notna().all().all(), f"{name}: result.csv values")
    check(r.CB_ProteinC_per_filement.notna().all() == protein_c, f"{name}: protein-C column")
    attached = numpy.rint(r.CB_per_filament * filaments).astype(int).to_numpy()

    # docs/protocols.md: a record applies from the step after its start; a
    # force is per filament and shows in the Force column; the last line ends
    # the run at its start time.
    records = read_records(p("protocol.dat"))
    dt = float(records[0][1])
    check(abs(r.Time.iloc[-1] - float(records[-1][0])) < dt, f"{name}: the last line ends the run")
    for record in records[:-1]:
        if record[2] == "1" and record[3] == "0":
            start, force = float(record[0]), float(record[4])
            first = r[r.Time > start + 1e-9].iloc[0]
            check(abs(first.Force - force) <= 1e-4 * abs(force) + 1e-3,
                  f"{name}: the force record from {start} holds {force} pN per filament")

    # cb_states_file.csv
    c = pandas.read_csv(p("cb_states_file.csv"), index_col=False)
    n_states = int(c.iloc[-1, 1:].notna().sum())
    check(list(c.columns) == ["Time"] + [f"State{i}" for i in range(1, 10)], f"{name}: cb_states columns")
    check(len(c) == steps + 1 and c.Time[0] == 0 and (c.iloc[0, 1:n_states + 1] == 0).all(),
          f"{name}: cb_states rows: one at time 0, then one per step")
    check(c.iloc[:, 1:n_states + 1].notna().all().all() and c.iloc[:, n_states + 1:].isna().all().all(),
          f"{name}: cb_states holds {n_states} states in every row")
    check(numpy.allclose(c.Time[1:].to_numpy(), r.Time.to_numpy(), rtol=1e-5, atol=0),
          f"{name}: cb_states times (six digits) follow result.csv")
    bound = c[[f"State{i}" for i in sorted(bound_columns)]].sum(axis=1).to_numpy()[1:]
    check((bound == attached).all(), f"{name}: the bound columns of cb_states are CB_per_filament x filaments")

    # Myosin_head_states.csv (a fresh folder: this run's rows only)
    h = pandas.read_csv(p("Myosin_head_states.csv"), header=None, index_col=False)
    h = h.dropna(axis=1, how="all")
    check(h.shape == (len(c), n_states), f"{name}: Myosin_head_states shape {h.shape}")
    heads = h.sum(axis=1)
    check((heads == heads[0]).all() and (h.to_numpy()[:, [i - 1 for i in bound_columns]].sum(axis=1)
                                          [1:] == attached).all(),
          f"{name}: Myosin_head_states counts all heads, its bound columns the attached ones")

    # Kacenja.csv
    k = pandas.read_csv(p("Kacenja.csv"))
    check(list(k.columns) == ["Time", "Attachment number", "Detachment number"] and len(k) == steps,
          f"{name}: Kacenja.csv columns and rows")
    if not protein_c:
        check(((k["Attachment number"] - k["Detachment number"]).to_numpy() == attached).all(),
              f"{name}: bindings less unbindings are the attached heads")

    # ActinSegmentStates_Statistics.csv
    a = pandas.read_csv(p("ActinSegmentStates_Statistics.csv"), index_col=False)
    filled = SEGMENT_COLUMNS[activation]
    check(len(a) == steps and list(a.columns) == ["Time"] + [f"state {i}" for i in range(1, 10)],
          f"{name}: ActinSegmentStates rows and columns")
    check(a.iloc[:, 1:filled + 1].notna().all().all() and a.iloc[:, filled + 1:].isna().all().all(),
          f"{name}: ActinSegmentStates holds {filled} states under {activation}")
    if filled:
        sums = a.iloc[:, 1:filled + 1].sum(axis=1)
        check((sums == sums[0]).all() and sums[0] > 0, f"{name}: every row sums to the segment count")
        check(pandas.read_csv(p("ActinSegmentStates_Statistics.csv")).shape[1] == 10,
              f"{name}: ActinSegmentStates header")

    # SEE_velocity.csv
    s = pandas.read_csv(p("SEE_velocity.csv"), header=None, names=["Time", "SpringForce", "ExtensionRate"])
    per_step = s.groupby("Time", sort=False).size()
    check(len(per_step) == steps and (per_step >= 2).all(), f"{name}: SEE_velocity rows per step")

    # detached_states_init.csv
    d0 = pandas.read_csv(p("detached_states_init.csv"), header=None, skiprows=1).dropna(axis=1, how="all")
    check(open(p("detached_states_init.csv")).readline() == "State 1,State 5,State 6\n",
          f"{name}: detached_states_init header")
    check(d0.shape == (filaments, free_states) and d0.to_numpy().sum() == heads[0],
          f"{name}: detached_states_init: one row per filament, {free_states} free states")

    # Newton logs
    lines = open(p("IterationNorms.csv")).read().split("\n")
    check(lines[0].startswith(",MeanSquareError") and len([l for l in lines[1:] if l]) == steps
          and all(l.startswith("Time = ") for l in lines[1:] if l), f"{name}: IterationNorms.csv")
    conv = pandas.read_csv(p("convergence_data.csv"), header=None)
    check(conv.shape[1] == 15 and (conv[0] <= 0.5).all(), f"{name}: convergence_data.csv")

    # Files with no rows, Ca_function.csv
    check(open(p("stiffness.csv")).read() == "Time,Stiffness\n", f"{name}: stiffness.csv")
    check(os.path.getsize(p("actinForces.csv")) == 0, f"{name}: actinForces.csv")
    ca = pandas.read_csv(p("Ca_function.csv"), skipinitialspace=True)
    check(list(ca.columns) == ["Time", "Calcium"], f"{name}: Ca_function.csv columns")

    # Snapshots
    for f in written:
        m = re.match(r"distributions_(.+)\.csv$", f)
        if not m:
            continue
        t = float(m.group(1))
        row = numpy.flatnonzero(numpy.isclose(r.Time, t, rtol=0, atol=1e-9))
        dist = pandas.read_csv(p(f))
        x = pandas.read_csv(p(f"x_ray_data_{m.group(1)}.csv"), skipinitialspace=True)
        check(list(dist.columns) == ["X", "Stiffness", "Force", "Energy", "State"], f"{name}: {f} columns")
        check(list(x.columns) == ["Filament", "Actin", "Strained", "Node", "InitCoordinate", "Coordinate",
                                  "Force"], f"{name}: x_ray_data columns")
        check(len(row) == 1 and (protein_c or len(dist) == attached[row[0]]),
              f"{name}: {f} holds one row per attached head")
        check(len(x) == len(dist) and numpy.allclose(x.Force, dist.Force)
              and dist.State.isin([i - 1 for i in bound_columns]).all() and x.Actin.isin([1, 2]).all()
              and (x.Strained == x.Node % 2).all() and x.Filament.between(0, filaments - 1).all(),
              f"{name}: {f} and its x_ray_data agree")

    # At t = 0.7
    at_07 = bool(numpy.isclose(r.Time, 0.7, rtol=0, atol=1e-10).any())
    sites = actin_sites(p("actinSites.csv"))
    check(len(sites) == (2 * filaments if at_07 else 0)
          and all(set(v) <= {0, 1, 2} for v in sites.values()), f"{name}: actinSites.csv blocks")
    if activation == "None" or not at_07:
        check(not os.path.exists(p("TroponinAngles.csv")), f"{name}: no TroponinAngles.csv")
    elif activation == "Pontar6S":
        raw = numpy.fromfile(p("TroponinAngles.csv"), dtype=numpy.uint32)
        # The longest chain holds the even sites of the longest thin sub-filament,
        # cut into segments of seven sites (the examples' segment length).
        even_sites = (max(len(v) for v in sites.values()) + 1) // 2
        n = math.ceil(even_sites / 7) * 7
        check(raw.size == filaments * 4 * n and raw.max() <= n_states, f"{name}: TroponinAngles.csv rows")
        for row in raw.reshape(-1, n):
            used = numpy.flatnonzero(row)[-1] + 1  # the rest of the row pads a shorter chain
            free = [j for j in range(used) if j % 7 != 3]
            check((row[free] >= 1).all(), f"{name}: TroponinAngles.csv: 0 only at troponin sites")
    elif activation == "FChain":
        t = pandas.read_csv(p("TroponinAngles.csv"), header=None).dropna(axis=1, how="all")
        t.columns = [f"{q}{c}" for c in range(4) for q in ("mean", "sd", "value")]
        values = t[[f"value{c}" for c in range(4)]]
        check(t.shape[1] == 12 and len(t) % filaments == 0 and values.value0.notna().all()
              and (values.isin([0, 1, 2, 3]) | values.isna()).all().all(), f"{name}: TroponinAngles.csv text")
    else:
        check(os.path.getsize(p("TroponinAngles.csv")) == 0, f"{name}: empty TroponinAngles.csv")

    for f, first in (("energy.csv", "x[nm]/energy"), ("rates.csv", "x[nm]/rates")):
        if os.path.exists(p(f)):
            e = pandas.read_csv(p(f), index_col=False).dropna(axis=1, how="all")
            check(e.columns[0] == first and len(e) == 2001 and e.notna().all().all(), f"{name}: {f}")
    if os.path.exists(p("model_vrel_rates.csv")):
        v = pandas.read_csv(p("model_vrel_rates.csv"), header=None, skipinitialspace=True,
                            names=["x", "k01", "k10", "k12", "k21"])
        check(len(v) == 2 * 2001 and v.notna().all().all(), f"{name}: model_vrel_rates.csv")
    for f in ("model_varsk_integral.dat", "XB_stiffness.dat", "XB_force.dat", "XB_energy.dat"):
        if os.path.exists(p(f)):
            v = pandas.read_csv(p(f), sep=" ", header=None)
            check(v.shape[1] == 2 and v.notna().all().all(), f"{name}: {f}")
    for f in ("atp_ase_rates_6states.csv", "atp_ase_rates_8states.csv"):
        if os.path.exists(p(f)):
            v = pandas.read_csv(p(f), header=None, names=["Time", "One"])
            check((v.One == 1).all() and (v.Time.diff().dropna() >= 0).all(), f"{name}: {f}")


def actin_sites(name):
    # The reader of docs/outputs.md.
    lines = open(name).read().split("\n")
    sites, i = {}, 2
    while i + 2 < len(lines) and lines[i] == "Filament,Actin,Site count":
        f, a, n = map(int, lines[i + 1].split(","))
        sites[(f, a)] = numpy.array(lines[i + 3:i + 3 + n], dtype=int)
        i += 3 + n
    return sites


def check_appending(example):
    """Two runs in one folder: SEE_velocity.csv and Myosin_head_states.csv keep
    the first run's rows, the other tables start again."""
    folder = tempfile.mkdtemp(prefix="tolvek-docs-")
    try:
        for f in os.listdir(example):
            shutil.copy(os.path.join(example, f), folder)
        records = read_records(os.path.join(folder, "protocol.dat"))
        dt = float(records[0][1])
        with open(os.path.join(folder, "protocol.dat"), "w") as out:
            out.write(f"0 {dt!r} 0 0 0\n{3 * dt!r} {dt!r} 0 0 0\n")
        sizes = []
        for _ in range(2):
            check(run(folder) == 0, "appending: the run failed")
            sizes.append([len(open(os.path.join(folder, f)).read().split("\n")) - 1 for f in
                          ("SEE_velocity.csv", "Myosin_head_states.csv", "result.csv", "cb_states_file.csv")])
        check(sizes[1][0] == 2 * sizes[0][0] and sizes[1][1] == 2 * sizes[0][1] and sizes[1][2:] == sizes[0][2:],
              f"appending: rows of the two runs {sizes}")
    finally:
        shutil.rmtree(folder)


if __name__ == "__main__":
    binary, source = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    folders = sys.argv[3:] or sorted(os.path.join(source, "examples", e)
                                     for e in os.listdir(os.path.join(source, "examples")))
    for folder in folders:
        check_example(os.path.basename(folder.rstrip("/")), folder)
    check_appending(folders[0])
    for f in failures:
        print("FAILED:", f)
    print(f"{len(folders)} input sets read, {len(failures)} failures")
    sys.exit(1 if failures else 0)
