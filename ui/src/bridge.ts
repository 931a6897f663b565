// The page's only road to the native side: invokeCommand and one client function per command the
// page uses. Nothing here retries or times out; a failure reaches the calling workflow as a
// CommandError, and the workflow decides what to show.

import { CommandError, commandErrorFrom } from './commandError';
import {
  events,
  isProfileInfo,
  menuCommands,
  profileInfoOf,
  replyChecks,
  shellRequests,
  type CommandArgs,
  type CommandName,
  type CommandReplies,
  type MenuCommand,
} from './generated/bridgeSchema';
import type {
  OffloadLoggerReport,
  ProfileInfo,
  ReceiptProfile,
  RecordingList,
  RecordingPart,
  UnlistedProfiles,
} from './records';

/** The object the window shell places on the page before the page's script runs. */
export interface CommandBridge {
  invoke(command: string, args?: unknown, options?: unknown): Promise<unknown>;
  /** Calls `handler` with each event of that name the native side sends; the result stops that. */
  listen?(name: string, handler: (payload: unknown) => void): () => void;
}

declare global {
  interface Window {
    __VELTRANA_BRIDGE__?: CommandBridge;
  }
}

/** The names under which the shell's native file dialogs are reached. */
export const openDialogCommand = shellRequests.openDialog;
export const saveDialogCommand = shellRequests.saveDialog;

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  multiple: boolean;
  filters: DialogFilter[];
  /** The folder the dialog starts in; the dialog's own choice when absent. */
  defaultPath?: string;
}

export interface SaveDialogOptions {
  filters: DialogFilter[];
  /**
   * Where the dialog starts: an absolute file path ("/home/ana/CONFIG.TXT") gives its folder and the
   * name filled in, a folder ending in "/" the folder alone, a bare name the name alone.
   */
  defaultPath?: string;
  /** The dialog's title; the shell's own when absent. */
  title?: string;
}

/** Runs one command; a failure, whatever the native side sent, rejects with a CommandError naming it. */
export function invokeCommand<T = unknown>(
  command: string,
  args: Record<string, unknown> = {},
  options?: unknown,
): Promise<T> {
  const bridge = typeof window === 'undefined' ? undefined : window.__VELTRANA_BRIDGE__;
  if (!bridge) {
    // Outside the window shell the page still renders; every command simply fails.
    return Promise.reject(new CommandError(command, 'The command bridge is not available.'));
  }
  const failed = (error: unknown) => Promise.reject(commandErrorFrom(error, command));
  try {
    return Promise.resolve(bridge.invoke(command, args, options) as Promise<T>).catch(failed);
  } catch (error) {
    return failed(error);
  }
}

// Queries sent ahead of the views that make them (`askAhead`), by command and arguments, until the
// task that sent them ends. This stays outside invokeCommand, whose own source the end-to-end tests run
// in the page.
const sentAhead = new Map<string, Promise<unknown>>();
let sendingAhead = false;

const queryKey = (command: string, args: Record<string, unknown>) =>
  `${command} ${JSON.stringify(args)}`;

/**
 * Sends the queries that `ask` makes at once, ahead of the views that will make the same ones: the
 * first identical query made before the current task ends takes the answer instead of asking again
 * (the first render's layout effects run in this task). Later queries always ask anew, so none gets an
 * old answer. A failure reaches whoever takes it, and is dropped when nobody does.
 */
export function askAhead(ask: () => readonly Promise<unknown>[]): void {
  sendingAhead = true;
  try {
    for (const asked of ask()) asked.catch(() => {});
  } finally {
    sendingAhead = false;
  }
  setTimeout(() => sentAhead.clear(), 0);
}

/** One of the native side's commands, with the arguments the schema gives it. */
function command<C extends CommandName>(name: C, args: CommandArgs[C]): Promise<unknown> {
  return invokeCommand<unknown>(name, args);
}

/**
 * A command whose reply the page uses as it comes: the schema's check reads it, and a reply of any
 * other shape fails as the command would.
 */
async function checked<C extends CommandName>(
  name: C,
  args: CommandArgs[C],
): Promise<CommandReplies[C]> {
  const reply = await command(name, args);
  if (!replyChecks[name](reply)) {
    throw new CommandError(name, `The answer to ${name} from the native side is malformed.`);
  }
  return reply;
}

/** The profile a save or an import stored, with its own keys only; a reply of any other shape fails. */
function savedProfileFrom(command: CommandName, reply: unknown): ProfileInfo {
  if (!isProfileInfo(reply)) {
    throw new CommandError(command, 'The saved profile from the native side is malformed.');
  }
  return profileInfoOf(reply);
}

/** A command that only reads, which `askAhead` may have sent already. */
function query<C extends CommandName>(name: C, args: CommandArgs[C]): Promise<unknown> {
  const command = name;
  if (sendingAhead) {
    const answer = invokeCommand<unknown>(command, args);
    answer.catch(() => {});
    sentAhead.set(queryKey(command, args), answer);
    return answer;
  }
  if (sentAhead.size > 0) {
    const key = queryKey(command, args);
    const answer = sentAhead.get(key);
    if (answer) {
      sentAhead.delete(key);
      return answer;
    }
  }
  return invokeCommand<unknown>(command, args);
}

/** Opens the native file-open dialog; resolves with the chosen path, or null when cancelled. */
export function openFileDialog(options: OpenDialogOptions): Promise<string | null> {
  const frozen = typeof options === 'object' && options !== null ? Object.freeze(options) : options;
  return invokeCommand<string | null>(openDialogCommand, { options: frozen });
}

/**
 * Opens the native save dialog, which asks before a file is replaced; resolves with the chosen path, or
 * null when cancelled. Nothing is written until `writeTextFile`.
 */
export function saveFileDialog(options: SaveDialogOptions): Promise<string | null> {
  return invokeCommand<string | null>(saveDialogCommand, { options });
}

/** The host system, one of HostOs; the page takes any other name as "other". */
export async function getHostOs(): Promise<string> {
  const answer = await query('get_host_os', {});
  if (!replyChecks.get_host_os(answer)) {
    throw new CommandError(
      'get_host_os',
      'The answer to get_host_os from the native side is malformed.',
    );
  }
  return answer;
}

/**
 * Every logger of the device that is plugged in, mounted or not, in the native side's stable order.
 */
export function listDeviceDrives(deviceId: string): Promise<unknown> {
  return query('list_device_drives', { deviceId });
}

/** Mounts one of the device's loggers by its block device; resolves with the mount point. */
export function mountDeviceDrive(deviceId: string, device: string): Promise<string> {
  return checked('mount_device_drive', { deviceId, device });
}

/** Whether the native side announces changes of the device's loggers (`device-drives-changed`). */
export function watchDeviceDrives(deviceId: string): Promise<boolean> {
  return checked('watch_device_drives', { deviceId });
}

/** Whether the bridge carries native events to the page at all. */
export function nativeEventsAvailable(): boolean {
  const bridge = typeof window === 'undefined' ? undefined : window.__VELTRANA_BRIDGE__;
  return typeof bridge?.listen === 'function';
}

/**
 * Calls `handler` with the payload of each native event of that name, until the returned function is
 * called. Where the bridge sends no events (a plain browser) nothing is ever called.
 */
export function onNativeEvent(name: string, handler: (payload: unknown) => void): () => void {
  const bridge = typeof window === 'undefined' ? undefined : window.__VELTRANA_BRIDGE__;
  if (!bridge?.listen) return () => {};
  try {
    const stop = bridge.listen(name, handler);
    return typeof stop === 'function' ? stop : () => {};
  } catch {
    return () => {};
  }
}

/** The name of the event that carries a command of the window's menu bar. */
export const menuCommandEvent = events.menuCommand;
/** The shell's own request that enables and disables the items of its menu bar. */
export const menuEnabledCommand = shellRequests.setMenuEnabled;

/** The commands of the window's menu bar that the page carries out, by the name the shell sends. */
export { menuCommands, type MenuCommand };

export function isMenuCommand(name: unknown): name is MenuCommand {
  return typeof name === 'string' && (menuCommands as readonly string[]).includes(name);
}

/**
 * Tells the shell which menu items can run now; an item not named keeps its state. Outside the
 * window shell (a plain browser) the request fails: then nothing happens.
 */
export async function setMenuEnabled(items: Partial<Record<MenuCommand, boolean>>): Promise<void> {
  try {
    await invokeCommand<null>(menuEnabledCommand, { items });
  } catch {
    // The menu is the shell's convenience; the page's own buttons and keys still work without it.
  }
}

/** The shell's own request that shows a desktop notification. */
export const sendNotificationCommand = shellRequests.sendNotification;

/**
 * Asks the desktop to show a notification. The shell refuses a text with control characters (a body
 * may hold line breaks) or one too long for the desktop's service. Outside the window shell (a plain
 * browser) the request fails: then nothing happens.
 */
export async function sendNotification(title: string, body: string): Promise<void> {
  try {
    await invokeCommand<null>(sendNotificationCommand, { title, body });
  } catch {
    // The window shows the same outcome; the notification only calls the user back to it.
  }
}

/**
 * Writes CONFIG.TXT to the one logger, and the native side keeps the write's receipt, naming `profile`,
 * before it answers. The reply is read by `writeReceiptFrom`.
 */
export function writeConfigToDevice(
  deviceId: string,
  text: string,
  profile: ReceiptProfile,
): Promise<unknown> {
  return command('write_config_to_device', { deviceId, text, profile });
}

export async function ejectDeviceVolume(deviceId: string): Promise<void> {
  await command('eject_device_volume', { deviceId });
}

/**
 * Writes CONFIG.TXT to the one logger mounted at `path`, with its receipt as writeConfigToDevice; the
 * native side refuses a path that is not, at that moment, the mount point of one of the device's loggers.
 */
export function writeConfigToDrive(
  deviceId: string,
  path: string,
  text: string,
  profile: ReceiptProfile,
): Promise<unknown> {
  return command('write_config_to_drive', { deviceId, path, text, profile });
}

/** Ejects the one logger mounted at `path`, with the same check as writeConfigToDrive. */
export async function ejectDeviceDrive(deviceId: string, path: string): Promise<void> {
  await command('eject_device_drive', { deviceId, path });
}

export async function revealPath(path: string): Promise<void> {
  await command('reveal_path', { path });
}

/** The whole text of a file the user chose, read as UTF-8. */
export function readTextFile(path: string): Promise<string> {
  return checked('read_text_file', { path });
}

/**
 * Saves the whole text to a file the user chose, replacing it in one step. Fails with the native
 * side's sentence for a folder, a symbolic link, a text over 16 MiB or one with a NUL.
 */
export async function writeTextFile(path: string, text: string): Promise<void> {
  await command('write_text_file', { path, text });
}

/** Which part of the profile list to read: the listing the page named, and `count` records from `from`. */
export interface ProfileListPart {
  listing: string;
  from: number;
  count: number;
}

/**
 * A part of the device's profile list. From 0 the native side lists the folder anew and keeps the
 * records under the listing's name; later parts come from those. A part shorter than asked is the last.
 */
export async function listProfiles(deviceId: string, part: ProfileListPart): Promise<unknown> {
  return query('list_profiles', { deviceId, ...part });
}

/** How many text files of the profile folder are not listed because no id can name them, and the folder. */
export function countUnlistedProfiles(deviceId: string): Promise<UnlistedProfiles> {
  return checked('count_unlisted_profiles', { deviceId });
}

export async function saveProfile(
  deviceId: string,
  displayName: string,
  text: string,
  profileId: string | null,
): Promise<ProfileInfo> {
  return savedProfileFrom(
    'save_profile',
    await command('save_profile', { deviceId, displayName, text, profileId }),
  );
}

export async function loadProfile(deviceId: string, profileId: string): Promise<string> {
  return checked('load_profile', { deviceId, profileId });
}

export async function deleteProfile(deviceId: string, profileId: string): Promise<void> {
  await command('delete_profile', { deviceId, profileId });
}

export async function importProfile(
  deviceId: string,
  displayName: string,
  text: string,
): Promise<ProfileInfo> {
  return savedProfileFrom(
    'import_profile',
    await command('import_profile', { deviceId, displayName, text }),
  );
}

/**
 * CONFIG.TXT and INFO.TXT of the logger mounted at `path`. The reply is read by `deviceFilesFrom`; a
 * link, a FIFO, a folder or a file over 64 KiB fails the whole command with one sentence.
 */
export function readDeviceFiles(deviceId: string, path: string): Promise<unknown> {
  return command('read_device_files', { deviceId, path });
}

/** The recordings of the logger mounted at `path`, as the copy-off chooses them. */
export function listRecordings(deviceId: string, path: string): Promise<RecordingList> {
  return checked('list_recordings', { deviceId, path });
}

/**
 * Up to `length` bytes (the native side reads at most 1 MiB) of one recording from `offset`, as text
 * that ends on a whole character; the reply's `next` is where the next part starts.
 */
export function readRecording(
  deviceId: string,
  path: string,
  file: string,
  offset: number,
  length: number,
): Promise<RecordingPart> {
  return checked('read_recording', { deviceId, path, file, offset, length });
}

/**
 * The writes that the end of a program cut off, each answered once; the reply is read by
 * `cutOffWritesFrom`.
 */
export function takeCutOffWrites(deviceId: string): Promise<unknown> {
  return command('take_cut_off_writes', { deviceId });
}

/** Which logger's receipts to list: by its file system's UUID, else its serial; neither lists all. */
export interface ReceiptFilter {
  fileSystemUuid?: string;
  serial?: string;
}

/** The receipts of writes, newest first; the reply is read by `receiptListFrom`. */
export function listWriteReceipts(deviceId: string, filter: ReceiptFilter = {}): Promise<unknown> {
  return command('list_write_receipts', { deviceId, ...filter });
}

/** The logger a tag is for, as its drive record tells it: its file system's UUID, else its serial. */
export interface TaggedLogger {
  fileSystemUuid?: string | null;
  serial?: string | null;
}

/** The tags of loggers kept on this computer; the reply is read by `loggerTagsFrom`. */
export function listLoggerTags(deviceId: string): Promise<unknown> {
  return command('list_logger_tags', { deviceId });
}

/**
 * Gives the logger `identity` names the tag, trimmed, or with an empty tag takes its tag away. The reply,
 * the stored entry or null when the tag was removed, is read by `loggerTagFrom`; a logger that tells
 * neither identity and a tag that is too long or holds a control character fail with the native sentence.
 */
export function setLoggerTag(
  deviceId: string,
  identity: TaggedLogger,
  tag: string,
): Promise<unknown> {
  return command('set_logger_tag', {
    deviceId,
    fileSystemUuid: identity.fileSystemUuid ?? null,
    serial: identity.serial ?? null,
    tag,
  });
}

/** The events of a copy of recordings: each logger's progress, a few a second, then one report. */
export const offloadProgressEvent = events.offloadProgress;
export const offloadFinishedEvent = events.offloadFinished;

/** One logger to copy: its mount point and the folder its files go to under the destination. */
export interface OffloadSource {
  path: string;
  folderName: string;
}

/** Starts the copy, which runs on in the native side; resolves at once with the batch's id. */
export function startOffload(
  deviceId: string,
  loggers: readonly OffloadSource[],
  destination: string,
  clearAfterVerify: boolean,
): Promise<string> {
  return checked('start_offload', {
    deviceId,
    loggers: [...loggers],
    destination,
    clearAfterVerify,
  });
}

export async function cancelOffload(batchId: string): Promise<void> {
  await command('cancel_offload', { batchId });
}

/** Clears one logger of a finished batch whose every file verified; the reply is its report. */
export function clearOffloaded(
  deviceId: string,
  batchId: string,
  path: string,
): Promise<OffloadLoggerReport> {
  return checked('clear_offloaded', { batchId, deviceId, path });
}

/**
 * The recordings that the logger at `path` had copied in the finished batch, read from the folder the
 * native side copied them to: the page names the batch and the logger, never the folder.
 */
export function listCopiedRecordings(
  deviceId: string,
  batchId: string,
  path: string,
): Promise<RecordingList> {
  return checked('list_copied_recordings', { batchId, deviceId, path });
}

/** A part of one of those, as `readRecording` reads one on the logger. */
export function readCopiedRecording(
  deviceId: string,
  batchId: string,
  path: string,
  file: string,
  offset: number,
  length: number,
): Promise<RecordingPart> {
  return checked('read_copied_recording', { batchId, deviceId, path, file, offset, length });
}

/** The native folder dialog; resolves with the chosen folder, or null when cancelled. */
export function chooseFolder(): Promise<string | null> {
  return invokeCommand<string | null>(openDialogCommand, { options: { directory: true } });
}
