#!/usr/bin/env bash
# Renders the example animation as a Slurm array job on a one-node cluster started here (munge,
# slurmctld and slurmd from Debian's packages, configuration and state under WORK) and checks
# that every frame is byte for byte the frame one process renders. Stops the daemons it started.
# Needs root; exits 77 (skipped) without it or without Slurm.
#
#   slurm_array_test.sh RENDERER SCENE JOB_SCRIPT WORK
set -euo pipefail

renderer=$1 scene=$2 job_script=$3 work=$4
skip() { echo "skipped: $*"; exit 77; }
[[ $(id -u) == 0 ]] || skip "the daemons need root"
for program in munged slurmctld slurmd sbatch sinfo; do
    command -v "$program" >/dev/null || skip "$program is not installed"
done

rm -rf "$work"
mkdir -p "$work"/{munge,state,spool,log,single,farm}
chmod 700 "$work/munge"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${pids[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
}
trap cleanup EXIT
trap 'exit 1' INT TERM

dd if=/dev/urandom of="$work/munge/key" bs=1024 count=1 status=none
chmod 400 "$work/munge/key"
munged --foreground --force --key-file="$work/munge/key" --socket="$work/munge/socket" \
    --pid-file="$work/munge/pid" --log-file="$work/log/munged.log" \
    --seed-file="$work/munge/seed" >"$work/log/munged.out" 2>&1 &
pids+=($!)

# Two free ports next to each other.
port=$((20000 + RANDOM % 20000))
while ss -ltn | grep -qE ":($port|$((port + 1)))\b"; do
    port=$((20000 + RANDOM % 20000))
done
node=$(hostname -s)
cpus=$(nproc)
export SLURM_CONF=$work/slurm.conf
cat >"$SLURM_CONF" <<CONF
ClusterName=vantorel-test
SlurmctldHost=$node
SlurmctldPort=$port
SlurmdPort=$((port + 1))
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$work/munge/socket
CredType=cred/munge
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
SwitchType=switch/none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/log/slurmctld.log
SlurmdLogFile=$work/log/slurmd.log
PlugStackConfig=$work/plugstack.conf
NodeName=$node CPUs=$cpus State=UNKNOWN
PartitionName=test Nodes=$node Default=YES MaxTime=INFINITE State=UP
CONF
: >"$work/plugstack.conf"

for _ in $(seq 50); do
    [[ -S $work/munge/socket ]] && break
    sleep 0.1
done
slurmctld -D -i -f "$SLURM_CONF" >"$work/log/slurmctld.out" 2>&1 &
pids+=($!)
slurmd -D -f "$SLURM_CONF" -N "$node" >"$work/log/slurmd.out" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    sinfo --noheader --states=idle 2>/dev/null | grep -q idle && break
    sleep 0.2
done
sinfo --noheader --states=idle | grep -q idle || {
    tail -n 20 "$work"/log/*.log
    echo "the cluster did not come up"
    exit 1
}

# Small pictures, few samples: the point is that every task renders the same bytes.
small=(--width 48 --height 32 --samples 2)
"$renderer" "$scene" -o "$work/single/shot.####.png" --quiet "${small[@]}"

frames=$(ls "$work/single" | wc -l)
chunk=4
tasks=$(((frames + chunk - 1) / chunk))
VANTOREL_RENDER=$renderer timeout 300 sbatch --wait --quiet --chdir="$work/farm" \
    --array="0-$((tasks - 1))" --output="$work/log/task-%a.log" \
    "$job_script" "$scene" "$work/farm/shot.####.png" "$chunk" "${small[@]}"

status=0
for single in "$work"/single/*.png; do
    cmp "$single" "$work/farm/$(basename "$single")" || status=1
done
[[ $(ls "$work/farm" | wc -l) == "$frames" ]] || { echo "the farm wrote other files"; status=1; }
((status == 0)) && echo "$frames frames rendered by $tasks array tasks equal one process's"
exit $status
