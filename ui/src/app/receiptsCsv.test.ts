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

describe('receiptsCsv', () => {
  it('writes the header, then each receipt in the order given, CRLF after every row', () => {
    const text = receiptsCsv([
      writeReceipt({}),
      writeReceipt({
        time: '2026-12-15T08:00:00Z',
        logger: {
          fileSystemUuid: null,
          serial: null,
          driveName: null,
          mountPoint: '/media/R-7350',
        },
        profile: { id: 'default', displayName: 'Default', builtIn: true },
        text: '=cmd',
      }),
    ]);
    expect(text).toBe(
      'time,fileSystemUuid,serial,driveName,mountPoint,profileId,profileName,sha256,text\r\n' +
        `2026-12-16T19:42:07Z,1A2B-3C4D,R7350-0001,Veltrana R-7350,/media/R-7350,p-lake,Lake,${'ab'.repeat(32)},"[SETTINGS]\r\nTimeZone=+02:00\r\n"\r\n` +
        `2026-12-15T08:00:00Z,,,,/media/R-7350,default,Default,${'ab'.repeat(32)},'=cmd\r\n`,
    );
  });

  it('writes only the header for no receipts', () => {
    expect(receiptsCsv([])).toBe(
      'time,fileSystemUuid,serial,driveName,mountPoint,profileId,profileName,sha256,text\r\n',
    );
  });
});
