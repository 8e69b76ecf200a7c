# Writes the Tabulator's catalogue or the Dose Tabulator's main table with their values tables, with
# python3-dbf, from the table layouts: dose_tables.py FOLDER SPEC, SPEC a JSON object:
#   {"kind": "tabulator" | "dose",
#    "records": [{FIELD: VALUE, ...}, ...],         fields over the defaults below; dates "YYYY-MM-DD"
#    "values": {"FILE": [[TIME, P1, P2, P3, PAUSE, OVERLOAD, EXCLUDED], ...]},
#    "folder": "VALUES"}                              the values tables' folder beside the main table
# The main table is TAB.DBF or DOSE.DBF in FOLDER. Logical values are "T", "F" or "?".
import datetime, json, os, sys, warnings

USAGE = 'usage: dose_tables.py FOLDER SPEC\n'
for arg in sys.argv[1:]:
    if arg in ('--help', '-h'):
        sys.stdout.write(USAGE)
        sys.exit(0)
    if arg.startswith('-'):
        sys.stderr.write('dose_tables.py: unknown option %s\n' % arg + USAGE)
        sys.exit(2)
if len(sys.argv) != 3:
    sys.stderr.write(USAGE)
    sys.exit(2)

warnings.simplefilter('ignore')
import dbf

folder, spec = sys.argv[1], json.loads(sys.argv[2])
kind = spec.get('kind', 'dose')

TABULATOR = [
    ('APPL_ID', 'C(4)', '3711'), ('CATEGORY', 'C(8)', 'LOGGED  '), ('P_DATAFILE', 'C(12)', 'V1.DBF'),
    ('START_DATE', 'D', '2021-03-04'), ('START_TIME', 'C(8)', '10:00:00'), ('ELAP_TIME', 'C(10)', '0001:30:00'),
    ('LOCATN_ID', 'C(10)', 'Yard'), ('OPERATOR', 'C(10)', 'Ann'), ('ID_TEXT', 'C(10)', 'Site 4'),
    ('KEY_WORD', 'C(10)', 'test'), ('INS_RATE', 'C(6)', '1'), ('INS_DETECT', 'C(2)', 'F'),
    ('INS_FILTER', 'C(8)', 'A'), ('INS_PEAK_F', 'C(2)', 'L'), ('INS_RANGE', 'C(12)', '30-120 dB'),
    ('PARAM2', 'C(10)', ''), ('PARAM3', 'C(10)', ''), ('PAUSES', 'C(4)', '2'), ('OVERLD_PCT', 'C(6)', '1.5'),
    ('MAX_P', 'N(6,1)', None), ('MIN_L', 'N(6,1)', None), ('MAX_L', 'N(6,1)', None), ('LEQ', 'N(6,1)', None),
    ('SEL', 'N(6,1)', None), ('LEPD', 'N(6,1)', None), ('LEXD', 'N(6,1)', None), ('LTM3', 'N(6,1)', None),
    ('LTM5', 'N(6,1)', None), ('LAE', 'N(6,1)', None), ('L1', 'N(6,1)', None), ('L5', 'N(6,1)', None),
    ('L10', 'N(6,1)', None), ('L50', 'N(6,1)', None), ('L90', 'N(6,1)', None), ('L95', 'N(6,1)', None),
    ('L99', 'N(6,1)', None), ('TE', 'C(8)', ''),
]
DOSE = [
    ('CATEGORY', 'C(8)', 'DOSE    '), ('LOCATN_ID', 'C(10)', 'Press 4'), ('OPERATOR', 'C(10)', 'Ann'),
    ('ID_TEXT', 'C(10)', 'Hall'), ('KEY_WORD', 'C(10)', 'shift'), ('THRESHOLD', 'N(6,1)', 80.0),
    ('EXCHNGRATE', 'C(2)', '3'), ('ID_NUMBER', 'C(4)', '12'), ('SETUP_NUMB', 'C(2)', '1'),
    ('MICROPHONE', 'C(10)', 'Internal'), ('CAL_ADJUST', 'N(6,1)', 0.5), ('PCT100LEVL', 'N(6,1)', 85.0),
    ('P_DATAFILE', 'C(12)', 'V1.DBF'), ('START_DATE', 'D', '2021-03-04'), ('START_TIME', 'C(8)', '10:00:00'),
    ('END_TIME', 'C(8)', '10:02:00'), ('PAUSE', 'C(8)', '00:01:00'), ('INS_DETECT', 'C(2)', 'S'),
    ('INS_PEAK_F', 'C(4)', 'Lin'), ('OVR_MAXP', 'N(6,1)', 130.5), ('OVR_MAX', 'N(6,1)', 101.5),
    ('OVR_LEQ', 'N(6,1)', 85.5), ('LEPD', 'N(6,1)', 70.5), ('SEL', 'N(6,1)', 110.5),
    ('SE_PA2H', 'N(10,5)', 0.125), ('SE_8H_PA2H', 'N(10,5)', 0.25), ('DOSE_PTC', 'N(4,0)', 12),
    ('DOSE_8H', 'N(4,0)', 40), ('DAILY_EXP', 'C(8)', '08:00:00'),
]
layout = TABULATOR if kind == 'tabulator' else DOSE
name = 'TAB.DBF' if kind == 'tabulator' else 'DOSE.DBF'

def value(field, ftype, v):
    if v is None:
        return None
    if ftype == 'D':
        y, m, d = (int(x) for x in v.split('-'))
        return datetime.date(y, m, d)
    return v

table = dbf.Table(os.path.join(folder, name), '; '.join('%s %s' % (f, t) for f, t, _ in layout),
                  dbf_type='db3', codepage='cp850')
table.open(dbf.READ_WRITE)
for record in spec.get('records', []):
    table.append(tuple(value(f, t, record.get(f, d)) for f, t, d in layout))
table.close()

values = os.path.join(folder, spec.get('folder', 'VALUES'))
os.makedirs(values, exist_ok=True)
for file, rows in spec.get('values', {}).items():
    t = dbf.Table(os.path.join(values, file), 'TIME C(8); PARAM1 N(6,1); PARAM2 N(6,1); PARAM3 N(6,1);'
                  ' PAUSE L; OVERLOAD L; EXCLUDED L', dbf_type='db3', codepage='cp850')
    t.open(dbf.READ_WRITE)
    for row in rows:
        row = list(row) + [0.0, 0.0, 0.0, 'F', 'F', 'F'][len(row) - 1:]
        t.append(tuple(row[:4]) + tuple({'T': True, 'F': False}.get(x) for x in row[4:7]))
    t.close()
