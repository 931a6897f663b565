import { describe, expect, it } from 'vitest';
import { writeReceipt } from '../testing/fakeBridge';
import { csvField, receiptsCsv } from './receiptsCsv';

describe('csvField', () => {
  it.each([
    { value: 'R7350-0001', cell: 'R7350-0001' },
    { value: '', cell: '' },
    { value: null, cell: '' },
    { value: 'Lake, north shore', cell: '"Lake, north shore"' },
    { value: 'the "good" one', cell: '"the ""good"" one"' },
    { value: 'a\r\nb', cell: '"a\r\nb"' },
    { value: 'a\nb', cell: '"a\nb"' },
    { value: 'a\rb', cell: '"a\rb"' },
    // A spreadsheet would run these; the leading quote keeps them text.
    { value: '=HYPERLINK("x")', cell: `"'=HYPERLINK(""x"")"` },
    { value: '+1', cell: "'+1" },
    { value: '-05:00', cell: "'-05:00" },
    { value: '@SUM(A1)', cell: "'@SUM(A1)" },
    { value: '\tcell', cell: "'\tcell" },
    { value: '\rcell', cell: `"'\rcell"` },
    { value: '=1,2', cell: `"'=1,2"` },
    // Only the first character counts.
    { value: 'a=1', cell: 'a=1' },
    { value: "'quoted", cell: "'quoted" },
  ])('writes $value as $cell', ({ value, cell }) => {
    expect(csvField(value)).toBe(cell);
  });
});

const header =
  'time,fileSystemUuid,serial,driveName,mountPoint,tag,profileId,profileName,outcome,failure,taken,' +
  'TimeZone,MotionDetectionMode,Format,Fusion,LogMode,SpeedMask,OneTrackPerDay,Schedule,Wake,Duration,' +
  'sha256\r\n';
const digest = 'ab'.repeat(32);
// Central European winter time; the zone is always given, never the machine's.
const cet = () => 60;

describe('receiptsCsv', () => {
  it('writes the header, then one line per write in the order given, CRLF after every line', () => {
    const text = receiptsCsv(
      [
        writeReceipt({
          text:
            '[SETTINGS]\r\nTimeZone=+02:00\r\nMotionDetectionMode=OFF\r\n\r\n[RECORD]\r\n' +
            'Format=GPX\r\nLogMode=5Hz\r\n\r\n[SCHEDULE]\r\nSchedule=ON\r\nWake=06:30\r\nDuration=02:00\r\n',
        }),
        writeReceipt({
          time: '2026-12-15T08:00:00Z',
          logger: {
            fileSystemUuid: null,
            serial: null,
            driveName: null,
            mountPoint: '/media/R-7350',
          },
          profile: { id: 'default', displayName: 'Default', builtIn: true },
          outcome: 'failed',
          failure: 'Read-only file system (os error 30)',
          text: '[SETTINGS]\nTimeZone=-05:00\n',
        }),
      ],
      cet,
    );
    expect(text).toBe(
      header +
        `2026-12-16T20:42:07+01:00,1A2B-3C4D,R7350-0001,Veltrana R-7350,/media/R-7350,,p-lake,Lake,written,,,'+02:00,OFF,GPX,,5Hz,1KM,OFF,ON,06:30,02:00,${digest}\r\n` +
        `2026-12-15T09:00:00+01:00,,,,/media/R-7350,,default,Default,failed,Read-only file system (os error 30),,'-05:00,OFF,FUSION,GNSS,1Hz,1KM,OFF,OFF,,,${digest}\r\n`,
    );
  });

  it('writes only the header for no receipts', () => {
    expect(receiptsCsv([], cet)).toBe(header);
  });

  it('keeps every write on one line of its own cells, whatever its names hold', () => {
    const text = receiptsCsv(
      [
        writeReceipt({
          logger: {
            fileSystemUuid: '1A2B-3C4D',
            serial: 'SN,1',
            driveName: 'the "good" one',
            mountPoint: '/media/a\nb',
          },
          profile: { id: 'p-site', displayName: 'Site\r\nB, "north"\rC', builtIn: false },
          outcome: 'failed',
          failure: 'Line one.\nLine two.',
          text: '[SETTINGS]\r\nTimeZone=+02:00\r\n\r\n[RECORD]\r\nFormat=CSV\r\n',
        }),
      ],
      cet,
    );
    const lines = text.split('\r\n');
    expect(lines).toHaveLength(3);
    expect(lines[2]).toBe('');
    expect(text.replace(/\r\n/g, '')).not.toMatch(/[\r\n]/);
    expect(lines[1]).toBe(
      `2026-12-16T20:42:07+01:00,1A2B-3C4D,"SN,1","the ""good"" one",/media/a\\nb,,p-site,` +
        `"Site\\nB, ""north""\\nC",failed,Line one.\\nLine two.,,'+02:00,OFF,CSV,,1Hz,1KM,OFF,OFF,,,${digest}`,
    );
  });

  // Receipts kept before loggers had tags have none, as have untagged loggers; a tag goes by the cell
  // rules of every name (the formula guard, the quotes).
  it.each([
    { tag: undefined, cell: '' },
    { tag: null, cell: '' },
    { tag: 'Collar 17', cell: 'Collar 17' },
    { tag: 'Fuchs F3 \u2013 \u00d6dland', cell: 'Fuchs F3 \u2013 \u00d6dland' },
    { tag: 'Site 4, "north"', cell: '"Site 4, ""north"""' },
    { tag: '=HYPERLINK("x")', cell: `"'=HYPERLINK(""x"")"` },
    { tag: '-17', cell: "'-17" },
  ])("writes the logger's tag $tag as $cell after its mount point", ({ tag, cell }) => {
    const base = writeReceipt();
    const logger = tag === undefined ? base.logger : { ...base.logger, tag };
    const [, line] = receiptsCsv([{ ...base, logger }], cet).split('\r\n');
    expect(line).toContain(`,/media/R-7350,${cell},p-lake,Lake,written,`);
  });

  // A setting the text leaves out is what the form reads for it; one the logger does not take with the
  // others (Wake with the schedule off) is empty.
  it("gives each setting its column from the form's reading of the text", () => {
    const text = receiptsCsv([writeReceipt({ text: 'LogMode=10Hz\nWake=07:00\n' })], cet);
    const [names, cells] = text.split('\r\n').map((line) => line.split(','));
    const cell = (name: string) => cells[names.indexOf(name)];
    expect(cell('LogMode')).toBe('10Hz');
    expect(cell('TimeZone')).toBe("'+00:00");
    expect(cell('Schedule')).toBe('OFF');
    expect(cell('Wake')).toBe('');
  });
});
