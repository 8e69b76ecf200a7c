# Writes a Witness main table and its tables in "values" beside it with python3-dbf, from the table
# layouts: witness_tables.py FOLDER KEY=VALUE... (keys below). Result set s (from 0) of the measurement
# holds LEQA 60 + s, LMAXAS 70 + s, OLOADPCT from "overloads", ELAPS_TIME T; band b holds LEQ 40 + b + s.
import sys, datetime, os, warnings

USAGE = 'usage: witness_tables.py FOLDER [KEY=VALUE...]\n'
for arg in sys.argv[1:]:
    if arg in ('--help', '-h'):
        sys.stdout.write(USAGE)
        sys.exit(0)
    if arg.startswith('-'):
        sys.stderr.write('witness_tables.py: unknown option %s\n' % arg + USAGE)
        sys.exit(2)
if len(sys.argv) < 2 or any('=' not in arg for arg in sys.argv[2:]):
    sys.stderr.write(USAGE)
    sys.exit(2)

warnings.simplefilter('ignore')
import dbf

opts = dict(qm='QM4942 1.2', range='30-120 dB', octave3='F', n='1', records='', T='2', foreign='0',
            overloads='', pauses='', excluded='', input='M', calib='1999-05-04', bbfirst='0', obfirst='0',
            crname='cr.dbf')
for arg in sys.argv[2:]:
    k, v = arg.split('=', 1)
    opts[k] = v
folder = sys.argv[1]
values = os.path.join(folder, 'values')
os.makedirs(values, exist_ok=True)
n = int(opts['n'])
records = int(opts['records']) if opts['records'] else max(n, 1)
T = int(opts['T'])
third = opts['octave3'] == 'T'
octaves = ['_31HZ', '_63HZ', '_125HZ', '_250HZ', '_500HZ', '_1KHZ', '_2KHZ', '_4KHZ', '_8KHZ']
def listed(key):
    return [float(x) for x in opts[key].split(',')] if opts[key] else []
overloads, pauses, excluded = listed('overloads'), listed('pauses'), listed('excluded')

main = dbf.Table(os.path.join(folder, 'W.DBF'),
    'CATEGORY C(8); QM_VER C(20); LOCATN_ID C(10); OPERATOR C(10); ID_TEXT C(10); KEY_WORD C(10);'
    ' SNUMB_6150 C(8); SNUMB_MIC C(8); INPUTSOURC C(1); MICPOLVOLT N(4,0); SNDINCCORR N(2,0);'
    ' PEAK_LEVEL N(6,1); CALIB_DATE D; CALIB_TIME C(8); CALIBLEVEL N(6,1); OVERALLCOR N(6,1); WQ7731 C(1);'
    ' RANGE C(12); OCTAVE3 L; FW_BBMEAS C(4); FW_OBMEAS C(2); FW_BBSTAT C(2); TW_BBSTAT C(2); TW_OBMEAS C(2);'
    ' START_DATE D; START_TIME C(8); END_DATE D; END_TIME C(8); MEAS_ID N(6,0); NO_OF_MEAS N(10,0);'
    ' CRFILENAME C(12); BBFILENAME C(12); OBFILENAME C(12)', dbf_type='db3', codepage='cp850')
main.open(dbf.READ_WRITE)
start = datetime.datetime(2021, 3, 4, 10, 0, 0)
end = start + datetime.timedelta(seconds=T * max(n, 1))
y, mo, d = (int(x) for x in opts['calib'].split('-'))
main.append(('COMMON  ', opts['qm'], 'Yard', 'Ann', 'Site 4', 'test', '2001234', '1234567', opts['input'], 200, 1,
             140.0, datetime.date(y, mo, d), '09:30:00', 94.0, -26.5, 'Z', '  ' + opts['range'], third, 'A C',
             'C', 'A', 'F', 'S', start.date(), start.strftime('%H:%M:%S'), end.date(), end.strftime('%H:%M:%S'),
             7, n, opts['crname'], 'BB.DBF', 'ob.dbf'))
main.close()

bands = '' if third else ''.join('; LEQ%s N(6,1); LMIN%s N(6,1); LMAX%s N(6,1)' % (b, b, b) for b in octaves)
results = ['OLOADPCT', 'ELAPS_TIME', 'NUMPEAKSA', 'NUMPAKCL', 'LPEAKA', 'LPEAKCL', 'LEQA', 'LEQCL', 'LIMPA',
           'LIMPCL'] + [k + w + t for k in ('LTM3', 'LTM5', 'LMAX', 'LMIN') for t in 'SFI' for w in ('A', 'CL')]
cr = dbf.Table(os.path.join(values, 'CR.DBF'),
    'MEAS_ID N(6,0); SEQ_NUMBER N(6,0); START_DATE D; START_TIME C(8); END_DATE D; END_TIME C(8);'
    ' NUM_PAUSES N(4,0); EXCLUDED N(4,0); BBFIRSTREC N(6,0); NUMLEVCNTS N(4,0); BBRANWIDTH N(5,1);'
    ' BBRANSTART N(5,1); OBFIRSTREC N(6,0); OB_NUMCNT N(4,0); OB_CWIDTH N(5,1); OB_CSTART N(5,1); '
    + '; '.join(r + ' N(7,1)' for r in results) + bands, dbf_type='db3', codepage='cp850')
cr.open(dbf.READ_WRITE)
def result_value(r, s):
    if r == 'OLOADPCT':
        return overloads[s] if s < len(overloads) else 0.0
    if r == 'ELAPS_TIME':
        return float(T)
    if r.startswith('NUM'):
        return 3.0 + s
    return {'LEQA': 60.0, 'LMAXAS': 70.0}.get(r, 50.0) + s
# A record of another measurement first, so that the measurement's own does not start at record 1.
cr.append(tuple([5, 0, start.date(), '00:00:00', start.date(), '00:00:01', 0, 0, None, 3, 1.0, 30.0, None, 3, 1.0,
                 20.0] + [1.0] * len(results) + ([] if third else [1.0] * 27)))
for s in range(records):
    t0 = start + datetime.timedelta(seconds=T * s)
    t1 = t0 + datetime.timedelta(seconds=T)
    row = [7, s, t0.date(), t0.strftime('%H:%M:%S'), t1.date(), t1.strftime('%H:%M:%S'),
           pauses[s] if s < len(pauses) else 0, excluded[s] if s < len(excluded) else 0,
           int(opts['bbfirst']) if opts['bbfirst'] != '' else None, 3, 1.0, 30.0,
           int(opts['obfirst']) if opts['obfirst'] != '' else None, 3, 1.0, 20.0]
    row += [result_value(r, s) for r in results]
    if not third:
        for b in range(9):
            row += [40.0 + b + s, 30.0 + b + s, 50.0 + b + s]
    cr.append(tuple(row))
if opts['foreign'] == '1':
    cr.append(tuple([8, 0, start.date(), '00:00:00', start.date(), '00:00:01', 0, 0, 0, 3, 1.0, 30.0, 0, 3, 1.0,
                     20.0] + [99.0] * len(results) + ([] if third else [99.0] * 27)))
cr.close()

def distribution_table(name, bands):
    t = dbf.Table(os.path.join(values, name), 'MEAS_ID N(6,0); SEQ_NUMBER N(6,0); BAND N(3,0); CLASS N(4,0);'
                  ' COUNTER N(8,0)', dbf_type='db3', codepage='cp850')
    t.open(dbf.READ_WRITE)
    for s in range(records):
        for b in bands:
            for c, count in ((0, 1), (1, 2 + s), (2, 3), (3, 4), (400, 5)):
                t.append((7, s, b, c, count))
    t.append((0, 0, 0, 0, 0))
    t.close()
distribution_table('bb.dbf', [0])
distribution_table('OB.DBF', range(1, (30 if third else 9) + 1))
