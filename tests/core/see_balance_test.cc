// The pre-stretch of the series elastic element that balances titin's
// initial force, held against a scan of the element's own force: the balance
// is the first extension, walking out from 0 on the side of the titin force's
// sign, where the force taken with that sign comes up to the titin force; a
// titin force of 0 balances where the halving of the first step of 10 nm
// meets an extension of no force.
// A tabulated stiffness (x on multiples of 0.5 nm) gives a force that is
// linear between its points, so a scan at every 0.001 nm passes through every
// point and misses no peak; beyond the table the force follows its end
// segment, whose crossing is worked out in closed form.

#include "sarcomer_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using sarcomer_rig::Rig;

namespace
{
using Points = std::vector<std::pair<double, double>>;  // (x, K) in increasing x

double const scan_step = 0.001;   // nm
double const reach = 1e6;         // nm of extension within which a balance must lie
double const force_tol = 1e-10;   // pN
double const rounding = 1e-9;     // nm, slack on the ends of a scan interval

std::string table_text(Points const& points)
{
  std::string text;
  char line[80];
  for (auto const& p : points)
  {
    std::snprintf(line, sizeof line, "%.17g %.17g\n", p.first, p.second);
    text += line;
  }
  return text;
}

// The table on one line, "x K / x K / ...", for failure messages.
std::string table_shown(Points const& points)
{
  std::string text;
  char item[80];
  for (auto const& p : points)
  {
    std::snprintf(item, sizeof item, "%s%g %.17g", text.empty() ? "" : " / ", p.first, p.second);
    text += item;
  }
  return text;
}

// The table law of the points, built in the test process with its
// standard-output lines (point counts, the note on a table without a point
// at 0) sent to /dev/null. The forked children inherit it.
std::unique_ptr<XB_StiffnessFunction> table_law(Points const& points)
{
  sarcomer_rig::write_see_table(table_text(points));
  std::cout.flush();
  std::fflush(stdout);
  int const saved = dup(1);
  int const sink = open("/dev/null", O_WRONLY);
  dup2(sink, 1);
  close(sink);
  std::unique_ptr<XB_StiffnessFunction> law(new XB_StiffnessFunction("see_StiffnessFunction.prm"));
  std::cout.flush();
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  return law;
}

// The force taken with the sign s of the titin force (+1 for 0), g(u) =
// s GetForce(s u), at u = k/1000 nm from 0 out to the last table point on
// that side, and the end segment that continues it beyond.
struct Scan
{
  double s;
  std::vector<double> g;
  double u_end, slope;  // the last point and the slope of g beyond it
};

Scan scan_of(XB_Model const& law, Points const& points, double s)
{
  Scan scan{s, {}, s > 0.0 ? points.back().first : -points.front().first, 0.0};
  double const u_prev = s > 0.0 ? points[points.size() - 2].first : -points[1].first;
  long const last = std::lround(scan.u_end / scan_step);
  scan.g.reserve(last + 1);
  for (long k = 0; k <= last; ++k)
    scan.g.push_back(s * law.GetForce(s * (k / 1000.0)));
  scan.slope = (scan.g.back() - s * law.GetForce(s * u_prev)) / (scan.u_end - u_prev);
  return scan;
}

// Where the balance must lie, in u = s x: inside [lo, hi] give or take
// slack (rounding, and the extension that 1e-10 pN of force spans where the
// force crosses), or no balance.
struct Expected
{
  bool refused;
  double lo, hi, slack;
  bool on_tail;     // beyond the last table point on the walked side
  double closest;   // smallest |F| - g at the scan points before the balance
  double tail_at;   // the tail's crossing, when the tail rises
};

Expected first_crossing(Scan const& scan, double F)
{
  double const target = std::fabs(F);
  Expected e{false, 0.0, 0.0, rounding, false, HUGE_VAL, HUGE_VAL};
  if (F == 0.0)
    return e;  // see zero_force_balance
  for (std::size_t k = 0; k < scan.g.size(); ++k)
  {
    if (scan.g[k] >= target)
    {
      if (k == 0)
      {
        e.lo = -scan_step;
        e.hi = scan_step;
        return e;
      }
      e.lo = (k - 1) / 1000.0;
      e.hi = k / 1000.0;
      e.slack += force_tol * scan_step / (scan.g[k] - scan.g[k - 1]);
      return e;
    }
    e.closest = std::min(e.closest, target - scan.g[k]);
  }
  e.on_tail = true;
  if (!(scan.slope > 0.0))
  {
    e.refused = true;
    return e;
  }
  e.tail_at = scan.u_end + (target - scan.g.back()) / scan.slope;
  e.refused = !(e.tail_at <= reach);
  e.lo = e.tail_at - scan_step;
  e.hi = e.tail_at + scan_step;
  e.slack += force_tol / scan.slope;
  return e;
}

// A titin force of 0: the first step of 10 nm is halved towards 0 until the
// element's force at the midpoint is 0 within 1e-10 pN. For a force of 0 at 0
// that is an extension near 0, unless the force is 0 already at one of the
// midpoints (5, 2.5, 1.25 nm, ...), a slack stretch or a force that turns
// against titin and back.
Expected zero_force_balance(XB_Model const& law)
{
  Expected e{false, 0.0, 0.0, rounding, false, HUGE_VAL, HUGE_VAL};
  double m = 10.0;
  for (int k = 0; k < 200; ++k)
  {
    m /= 2;
    if (std::fabs(law.GetForce(m)) < force_tol)
    {
      e.lo = e.hi = m;
      return e;
    }
  }
  e.refused = true;
  return e;
}

// The balance of the titin force F that the law's scan holds.
Expected expected_balance(XB_Model const& law, Scan const& scan, double F)
{
  return F == 0.0 ? zero_force_balance(law) : first_crossing(scan, F);
}

// What the sarcomere's search gave: a pre-stretch and its force, a refusal,
// or something else (exit status and output).
struct Found
{
  enum
  {
    balance,
    refusal,
    other
  } kind;
  double x, force;
  int exit_code;
  std::string output;
};

struct Search
{
  XB_Model* law;
  double titin_force;
};

// The sarcomere's searches, run one after the other in a forked child that
// prints each pre-stretch and its force; a search that ends the child (a
// refusal) is read from what the child printed last, and the searches after
// it run in the next child. The sarcomere is built with the rig's spring and
// its search is pointed at each table law in turn: the set-up's own check of
// the series element would stop some of these tables before any search.
std::vector<Found> run_searches(Sarcomer& s, std::vector<Search> const& searches)
{
  std::size_t const n = searches.size();
  std::vector<Found> found(n, Found{Found::other, 0.0, 0.0, 0, ""});
  std::size_t from = 0;
  while (from < n)
  {
    testutil::Outcome const o = testutil::run_captured([&s, &searches, from, n]() {
      for (std::size_t i = from; i < n; ++i)
      {
        alarm(60);  // a search that never ends shows as a signal
        s.see_law = searches[i].law;
        s.SetInitialPrescribedDisplacement(searches[i].titin_force);
        std::printf("@@ %zu %.17g %.17g\n", i, s.initial_prescribed_displacement,
                    searches[i].law->GetForce(s.initial_prescribed_displacement));
        std::fflush(stdout);
      }
    });
    // The searches printed, in order; the output of the one that ended the
    // child begins after the last of them.
    std::size_t next = from, rest = 0;
    for (std::size_t pos = 0, eol; (eol = o.output.find('\n', pos)) != std::string::npos;
         pos = eol + 1)
    {
      std::istringstream fields(o.output.substr(pos, eol - pos));
      std::string mark;
      std::size_t i = 0;
      Found r{Found::balance, 0.0, 0.0, 0, ""};
      if (fields >> mark >> i >> r.x >> r.force && mark == "@@" && i == next)
      {
        found[next++] = r;
        rest = eol + 1;
      }
    }
    if (next == n)
      break;
    Found& r = found[next];
    r.exit_code = o.exit_code;
    r.output = o.output.substr(rest);
    if (o.exit_code == 1 &&
        testutil::first_line(r.output).rfind(
          "the lattice file: the series elastic element (see_stiffness = ", 0) == 0 &&
        r.output.find("does not reach the titin force") != std::string::npos)
      r.kind = Found::refusal;
    from = next + 1;
  }
  return found;
}

// The fault of a search result against the scan ("" when it holds).
std::string fault(Expected const& e, Found const& r, double F)
{
  double const s = F >= 0.0 ? 1.0 : -1.0;
  if (r.kind == Found::other)
    return "neither a balance nor the refusal";
  if (e.refused)
    return r.kind == Found::refusal ? "" : "balance where there is none";
  if (r.kind == Found::refusal)
    return "wrong refusal";
  double const u = s * r.x;
  if (u > e.hi + e.slack)
    return "later extension";
  if (u < e.lo - e.slack)
    return "earlier extension";
  if (!(std::fabs(r.force - F) <= force_tol))
    return "force off the titin force";
  return "";
}

std::string number_shown(double v)
{
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

std::string expected_shown(Expected const& e, double F)
{
  if (e.refused)
    return "a refusal";
  double const s = F >= 0.0 ? 1.0 : -1.0;
  std::ostringstream out;
  out.precision(10);
  out << "x between " << s * (s > 0 ? e.lo : e.hi) << " and " << s * (s > 0 ? e.hi : e.lo)
      << (e.on_tail ? " (beyond the table)" : "");
  return out.str();
}

std::string found_shown(Found const& r)
{
  std::ostringstream out;
  out.precision(17);
  if (r.kind == Found::balance)
    out << "x = " << r.x << " with force " << r.force;
  else if (r.kind == Found::refusal)
    out << "a refusal";
  else
    out << "exit status " << r.exit_code << ", output: " << r.output;
  return out.str();
}

// Random stiffness tables, drawn from the raw output of a fixed-seed
// generator so that the set is the same with every standard library.
class TableDraw
{
public:
  explicit TableDraw(std::uint32_t seed) : gen_(seed) {}

  unsigned below(unsigned n) { return gen_() % n; }
  double unit() { return gen_() / 4294967296.0; }

  // Strictly increasing x on multiples of 0.5 nm, 1 to 14 points below 0,
  // a point at 0 in most tables, and at least three at or above 0; K whole
  // numbers from -3 to 3, so that the force dips, rises and falls back
  // between its points; the two K at an end of the table stiff in most
  // tables, now and then nearly slack (or giving way), so that a force short
  // of titin's meets it only far out on its straight continuation, or never.
  Points table()
  {
    bool const zero = below(8) != 0;
    unsigned const n_neg = 1 + below(14);
    unsigned const n_pos = (zero ? 2 : 3) + below(13);
    std::vector<double> xs;
    double x = 0.0;
    for (unsigned i = 0; i < n_neg; ++i)
      xs.insert(xs.begin(), x -= 0.5 * (1 + below(5)));
    if (zero)
      xs.push_back(0.0);
    x = 0.0;
    for (unsigned i = 0; i < n_pos; ++i)
      xs.push_back(x += 0.5 * (1 + below(5)));
    Points points;
    for (double const xi : xs)
      points.emplace_back(xi, static_cast<double>(static_cast<int>(below(7)) - 3));
    end(points.back().second, points[points.size() - 2].second);
    if (n_neg >= 2)
      end(points.front().second, points[1].second);
    return points;
  }

  // The two K of an end of the table: stiff, nearly slack, or as drawn.
  void end(double& outer, double& inner)
  {
    static double const slack[] = {2e-4, 3e-5, 1e-7, 1e-7, 0.0, -1e-5};
    unsigned const how = below(6);
    if (how < 4)
    {
      outer = 1 + below(3);
      inner = 1 + below(3);
    }
    else if (how == 4)
      outer = inner = slack[below(6)];
  }

  // 0 in some cases, else |F| from 0.05 to 3 pN of either sign.
  double force()
  {
    if (below(12) == 0)
      return 0.0;
    double const size = 0.05 + 2.95 * unit();
    return below(2) == 0 ? size : -size;
  }

private:
  std::mt19937 gen_;
};

// The kinds of case that the random set must hold, from the scan.
std::vector<std::string> kinds_of(Scan const& scan, double F, Expected const& e)
{
  if (F == 0.0)
    return {"titin force 0"};
  double const target = std::fabs(F);
  unsigned rises = 0;
  bool dips = false, falls_back = false, again_past_10 = false, above = false;
  double first = -1.0;
  for (std::size_t k = 0; k < scan.g.size(); ++k)
  {
    double const u = k / 1000.0;
    double const g = scan.g[k];
    if (first < 0.0 && g < 0.0)
      dips = true;
    if (!above && g >= target)
    {
      ++rises;
      if (first < 0.0)
        first = u;
      else if (first <= 10.0 && u > 10.0)
        again_past_10 = true;
    }
    if (above && g < target && u <= first + 5.0)
      falls_back = true;
    above = g >= target;
  }
  std::vector<std::string> kinds;
  if (e.refused)
    kinds.push_back(e.tail_at < HUGE_VAL ? "refused: the tail reaches too far"
                                         : "refused: never reaches");
  else if (e.on_tail)
    kinds.push_back("only on the tail");
  else
    kinds.push_back(rises > 1 ? "crosses several times" : "crosses once in the table");
  if (dips)
    kinds.push_back("dips against titin first");
  if (falls_back)
    kinds.push_back("falls back within 5 nm");
  if (again_past_10)
    kinds.push_back("crosses inside 10 nm and again later");
  kinds.push_back(scan.s > 0.0 ? "pulled" : "compressed");
  return kinds;
}
} // namespace

// Several hundred random tables: forces that dip against titin, rise past
// its force and fall back, cross it several times, inside the first 10 nm
// and again later, reach it only on their straight continuation beyond the
// table, too far out or never; both signs of the titin force and 0.
TEST(SarcomerSetup, SeeBalanceIsTheFirstCrossingOfARandomTable)
{
  unsigned const n_cases = 300;
  TableDraw draw(20240611u);
  Rig rig;
  Sarcomer& s = rig.build(1);

  struct Case
  {
    Points table;
    std::unique_ptr<XB_StiffnessFunction> law;
    double titin_force;
    Expected expected;
  };
  std::vector<Case> cases;
  std::vector<Search> searches;
  std::map<std::string, unsigned> kinds, faults;
  for (unsigned i = 0; i < n_cases; ++i)
  {
    Points table = draw.table();
    std::unique_ptr<XB_StiffnessFunction> law = table_law(table);
    // A titin force that the force only touches at a peak within a hair, or
    // whose balance lies at the edge of the search's reach, is drawn again:
    // either answer would be right.
    std::unique_ptr<Scan> scans[2];  // pulled, compressed; scanned once needed
    auto scan = [&](double F) -> Scan const& {
      std::unique_ptr<Scan>& side = scans[F >= 0.0 ? 0 : 1];
      if (!side)
        side.reset(new Scan(scan_of(*law, table, F >= 0.0 ? 1.0 : -1.0)));
      return *side;
    };
    double F = 0.0;
    Expected e{};
    for (;;)
    {
      F = draw.force();
      e = expected_balance(*law, scan(F), F);
      bool const touches = e.closest < 1e-9;
      bool const at_reach = e.tail_at > 0.5 * reach && e.tail_at < 2.0 * reach;
      if (!touches && !at_reach)
        break;
    }
    for (std::string const& k : kinds_of(scan(F), F, e))
      ++kinds[k];
    searches.push_back({law.get(), F});
    cases.push_back({std::move(table), std::move(law), F, e});
  }

  std::vector<Found> const found = run_searches(s, searches);
  unsigned shown = 0;
  for (unsigned i = 0; i < n_cases; ++i)
  {
    Case const& c = cases[i];
    std::string const why = fault(c.expected, found[i], c.titin_force);
    if (why.empty())
      continue;
    ++faults[why];
    if (++shown <= 20)
      ADD_FAILURE() << "case " << i << ": " << why << "\n  table: " << table_shown(c.table)
                    << "\n  titin force: " << number_shown(c.titin_force)
                    << "\n  expected: " << expected_shown(c.expected, c.titin_force)
                    << "\n  found: " << found_shown(found[i]);
  }

  std::ostringstream summary;
  unsigned total = 0;
  for (auto const& f : faults)
  {
    summary << "\n  " << f.first << ": " << f.second;
    total += f.second;
  }
  summary << "\nof " << n_cases << " cases, which hold:";
  for (auto const& k : kinds)
    summary << "\n  " << k.first << ": " << k.second;
  EXPECT_EQ(total, 0u) << "faulty balances (the first 20 shown above):" << summary.str();

  // The draw holds every kind of case it is meant to.
  for (char const* k :
       {"titin force 0", "refused: never reaches", "refused: the tail reaches too far",
        "only on the tail", "crosses several times", "crosses once in the table",
        "dips against titin first", "falls back within 5 nm",
        "crosses inside 10 nm and again later", "pulled", "compressed"})
    EXPECT_GE(kinds[k], 5u) << k << summary.str();
}
