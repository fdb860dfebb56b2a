#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends \
  ca-certificates g++ make cmake libdeal.ii-dev libboost-dev libgtest-dev libbenchmark-dev \
  libsuitesparse-dev python3-pandas
