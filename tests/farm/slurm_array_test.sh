#!/usr/bin/env bash
# Renders the example animation, and writes its ST-maps, as Slurm array jobs on a one-node
# cluster started here (munge, slurmctld and slurmd from Debian's packages, configuration and
# state under WORK) and checks that every frame is byte for byte the frame one process writes.
# The chunk does not divide the frame count: the last task's chunk is cut at the scene's end.
# Stops the daemons it started. Needs root; exits 77 (skipped) without it or without Slurm.
#
#   slurm_array_test.sh RENDERER STMAP SCENE JOB_SCRIPT WORK
set -euo pipefail

renderer=$1 stmap=$2 scene=$3 job_script=$4 work=$5
skip() { echo "skipped: $*"; exit 77; }
[[ $(id -u) == 0 ]] || skip "the daemons need root"
for program in munged slurmctld slurmd sbatch sinfo; do
    command -v "$program" >/dev/null || skip "$program is not installed"
done

rm -rf "$work"
mkdir -p "$work"/{munge,state,spool,log,single,farm,single-maps,farm-maps}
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
while command -v ss >/dev/null && ss -ltn | grep -qE ":($port|$((port + 1)))\b"; do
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

# Runs the job script as an array job of tasks enough for every frame in chunks of chunk, with
# the job script's arguments, and checks that it wrote the files of the one-process folder single
# in farm, byte for byte.
chunk=5
run_array_job() {
    local single=$1 farm=$2 name=$3
    shift 3
    local frames tasks status=0
    frames=$(ls "$single" | wc -l)
    tasks=$(((frames + chunk - 1) / chunk))
    VANTOREL_RENDER=$renderer VANTOREL_STMAP=$stmap timeout 300 sbatch --wait --quiet \
        --chdir="$farm" --array="0-$((tasks - 1))" --output="$work/log/$name-%a.log" \
        "$job_script" "$@"
    for file in "$single"/*; do
        cmp "$file" "$farm/$(basename "$file")" || status=1
    done
    [[ $(ls "$farm" | wc -l) == "$frames" ]] || { echo "the farm wrote other files"; status=1; }
    grep -q "cut to" "$work/log/$name-$((tasks - 1)).log" || {
        echo "the last task's log does not say its chunk was cut"
        status=1
    }
    ((status == 0)) && echo "$name: $frames frames written by $tasks array tasks equal one process's"
    return $status
}

# Small pictures, few samples: the point is that every task writes the same bytes.
small=(--width 48 --height 32 --samples 2)
"$renderer" "$scene" -o "$work/single/shot.####.png" --quiet "${small[@]}"
"$stmap" --scene "$scene" --frame-range "0-$(($("$stmap" --scene "$scene" --scene-frames) - 1))" \
    -o "$work/single-maps/lens.####.exr" --quiet --width 48 --height 32

status=0
run_array_job "$work/single" "$work/farm" render \
    "$scene" "$work/farm/shot.####.png" "$chunk" "${small[@]}" || status=1
run_array_job "$work/single-maps" "$work/farm-maps" stmap \
    --stmap "$scene" "$work/farm-maps/lens.####.exr" "$chunk" --width 48 --height 32 || status=1
exit $status
