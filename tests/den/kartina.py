"""The picture of a simulated day: the link up or down, the tray's CPU and
private memory, with the day's events marked; for a person to look at."""
import matplotlib

matplotlib.use('Agg')
import matplotlib.pyplot as plt  # noqa: E402


def нарисовать(замеры, события, во, путь, заголовок):
    """во: the clock's factor; замеры: (t, link, pid, cpu seconds, private bytes, threads, fds, journal bytes);
    события: (t, what, what the program did)."""
    if not замеры:
        return
    часы = [з[0] / 3600 for з in замеры]
    фиг, (связь, цп, память) = plt.subplots(3, 1, figsize=(14, 8), sharex=True,
                                           gridspec_kw={'height_ratios': [1, 2, 2]})
    фиг.suptitle(заголовок)
    связь.fill_between(часы, [1 if з[1] else 0 for з in замеры], step='post', color='tab:green', alpha=0.6)
    связь.set_yticks([0, 1], ['нет', 'есть'])
    связь.set_ylabel('связь')

    # CPU as a share of one core between samples of the same process, in the program's time.
    доля, когда = [], []
    for прежний, з in zip(замеры, замеры[1:]):
        if з[2] and з[2] == прежний[2] and з[3] is not None and прежний[3] is not None and з[0] > прежний[0]:
            когда.append(з[0] / 3600)
            # The clock runs faster than the CPU counter: the share is of real time.
            доля.append(100 * (з[3] - прежний[3]) / ((з[0] - прежний[0]) / во))
    цп.plot(когда, доля, lw=0.6, color='tab:blue')
    цп.set_ylabel('ЦП значка, % ядра')
    память.plot(часы, [з[4] / 2**20 if з[4] is not None else float('nan') for з in замеры], lw=0.8,
                color='tab:purple', label='частная память, МБ')
    память.plot(часы, [з[5] if з[5] is not None else float('nan') for з in замеры], lw=0.8,
                color='tab:orange', label='потоков')
    память.legend(loc='upper left', fontsize=8)
    память.set_xlabel('часы дня (время программы)')
    for t, что, _ in события:
        if not что or что.startswith('не дождался'):
            continue
        for ось in (связь, цп, память):
            ось.axvline(t / 3600, color='grey', lw=0.5, ls='--')
        связь.annotate(что, (t / 3600, 1.05), xycoords=('data', 'axes fraction'), rotation=35, fontsize=7,
                       ha='left', va='bottom')
    фиг.subplots_adjust(top=0.78, hspace=0.15)
    фиг.savefig(путь, dpi=110)
    plt.close(фиг)

